// The form-and-controls layer: builds the window from the control table and
// gives it the behaviour of a classic dialog form (fonts, colours, cursors,
// group boxes that hold their controls, Enter and Esc, tab order).
#include "tarvo_win32.h"

#include <commctrl.h>
#include <map>

// The form window, set by tarvoCreateForm; group boxes forward notifications to it and
// progressProc posts to it, so both depend on it existing first.
HWND tarvoWindow;
// Filled in table order during creation and zero until then, which is why indexOf skips null
// entries.
HWND tarvoHwnd[tarvoControlCount];

namespace {
// Each control's ID is firstId plus its table index, and formProc subtracts it again: the control
// at index 3 gets ID 103.
constexpr int firstId = 100; // clear of IDOK and IDCANCEL
// Posted rather than sent, so the click runs from the message loop after the focus change has
// finished.
constexpr UINT runCancelMessage = WM_APP + 1;
const wchar_t formClass[] = L"TarvoForm";
const wchar_t groupClass[] = L"TarvoGroupBox";

// Each new progress bar returns its class's procedure here, so the one value stored serves every
// bar.
WNDPROC progressBarProc; // the progress bar class's own procedure

// A system brush that is shared and never deleted; it matches the class background, so labels
// blend into the form.
HBRUSH formBrush() {
    return GetSysColorBrush(COLOR_APPWORKSPACE);
}

// One font per height, created on first use and kept for the life of the process; if creation
// fails the entry stays null and the next call tries again.
HFONT font(int height) {
    static std::map<int, HFONT> fonts;
    HFONT &f = fonts[height];
    if (!f)
        f = CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_SWISS, tarvoWide(tarvoForm.fontName).c_str());
    return f;
}

// A linear search of the table; the null check stops a null handle, such as GetFocus with no
// focus, from matching a control not yet created.
int indexOf(HWND hwnd) {
    for (int i = 0; i < tarvoControlCount; i++)
        if (tarvoHwnd[i] && tarvoHwnd[i] == hwnd) return i;
    return -1;
}

std::wstring windowText(HWND hwnd) {
    // One extra character for the terminator; the resize then keeps only what was actually copied.
    std::wstring text(GetWindowTextLengthW(hwnd) + 1, L'\0');
    text.resize(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size())));
    return text;
}

// Runs a control's handler with the texts of all controls as they are now.
void click(int index) {
    // Reached with -1 when there is no default button or the ID lies outside the table; controls
    // without a handler ignore clicks.
    if (index < 0 || !tarvoControls[index].click) return;
    TarvoTexts texts;
    for (int i = 0; i < tarvoControlCount; i++)
        texts.text[i] = tarvoUtf8(windowText(tarvoHwnd[i]));
    tarvoControls[index].click(texts, tarvoWin32Host);
}

// The button that Enter presses: the focused button, or else the button of
// the group that holds the focused control.
int defaultButton() {
    int focus = indexOf(GetFocus());
    if (focus < 0) return -1;
    if (tarvoControls[focus].kind == tarvoButton) return focus;
    // Picks the first button in table order that shares the focused control's group; controls
    // directly on the form have no default button.
    for (int i = 0; i < tarvoControlCount; i++)
        if (tarvoControls[i].kind == tarvoButton &&
            tarvoControls[i].parent == tarvoControls[focus].parent &&
            tarvoControls[focus].parent >= 0)
            return i;
    return -1;
}

LPCWSTR cursorName(TarvoCursor cursor) {
    switch (cursor) {
    case tarvoCursorNo: return IDC_NO;
    case tarvoCursorText: return IDC_IBEAM;
    case tarvoCursorHand: return IDC_HAND;
    case tarvoCursorHelp: return IDC_HELP;
    case tarvoCursorArrow: break;
    }
    return IDC_ARROW;
}

// The banner: a green band with the program's name.
void drawBanner(const DRAWITEMSTRUCT &item) {
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    int height = r.bottom - r.top;
    for (int y = 0; y < height; y++) {
        // The level runs from 40 towards 160 down the band: with a height of 80, row 0 gets 40,
        // row 40 gets 100 and row 79 gets 158, and blue is a third of green.
        int level = 40 + 120 * y / height;
        HBRUSH band = CreateSolidBrush(RGB(0, level, level / 3));
        RECT line = {r.left, r.top + y, r.right, r.top + y + 1};
        FillRect(dc, &line, band);
        DeleteObject(band);
    }
    // The top 16 pixels lie above the form's client area.
    RECT visible = {r.left, r.top + 16, r.right, r.bottom};
    // Created on each paint and deleted at the end, unlike the cached subtitle font.
    HFONT title =
        CreateFontW(-28, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, L"Arial");
    // Transparent, so the text leaves the gradient behind it showing.
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(dc, title);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT titleRect = {visible.left, visible.top + 4, visible.right, visible.top + 40};
    DrawTextW(dc, L"TARVO CONVERTER", -1, &titleRect, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    SelectObject(dc, font(11));
    SetTextColor(dc, RGB(200, 255, 200));
    RECT subRect = {visible.left, visible.top + 42, visible.right, visible.bottom - 4};
    DrawTextW(dc, L"ISO images to .cbn for vireo, and more", -1, &subRect,
              DT_CENTER | DT_SINGLELINE | DT_VCENTER);
    // The old font goes back in first, because a font must not be deleted while it is still
    // selected.
    SelectObject(dc, old);
    DeleteObject(title);
}

// Messages that a control sends to its parent go on to the form.
bool forwardsToForm(UINT message) {
    // Controls inside a group box send these to the group, not the form, so forwarding them is
    // what lets clicks, label colours and the banner reach formProc.
    return message == WM_COMMAND || message == WM_DRAWITEM || message == WM_CTLCOLORSTATIC ||
           message == WM_CTLCOLOREDIT || message == WM_CTLCOLORBTN;
}

// A group box that holds its controls: an etched frame with its caption in
// the top edge.
LRESULT CALLBACK groupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (forwardsToForm(message)) return SendMessageW(tarvoWindow, message, wParam, lParam);
    if (message == WM_PAINT) {
        const TarvoControl &c = tarvoControls[indexOf(hwnd)];
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        HGDIOBJ old = SelectObject(dc, font(c.fontHeight));
        TEXTMETRICW tm;
        GetTextMetricsW(dc, &tm);
        RECT frame;
        GetClientRect(hwnd, &frame);
        // Drops the frame's top edge to half the text height, so the line runs through the
        // caption's middle; e.g. a height of 16 puts it at 7.
        frame.top = tm.tmHeight / 2 - 1;
        DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
        std::wstring text = windowText(hwnd);
        RECT caption = {8, 0, frame.right - 8, tm.tmHeight};
        SetTextColor(dc, c.colour);
        SetBkColor(dc, GetSysColor(COLOR_APPWORKSPACE));
        // Opaque text in the form colour blanks the etched line behind the caption.
        SetBkMode(dc, OPAQUE);
        DrawTextW(dc, text.c_str(), -1, &caption, DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Entering ProgressBar1 runs the rename, as its handler is tied to it.
LRESULT CALLBACK progressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETFOCUS && hwnd == tarvoHwnd[ProgressBar1])
        PostMessageW(tarvoWindow, runCancelMessage, 0, 0);
    // Every message, including this WM_SETFOCUS, still reaches the class's own procedure.
    return CallWindowProcW(progressBarProc, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK formProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        // IsDialogMessageW turns Esc into IDCANCEL and Enter into IDOK.
        if (LOWORD(wParam) == IDCANCEL)
            click(tarvoForm.cancelButton);
        else if (LOWORD(wParam) == IDOK)
            click(defaultButton());
        else if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) >= firstId)
            click(LOWORD(wParam) - firstId < tarvoControlCount ? LOWORD(wParam) - firstId : -1);
        return 0;
    case runCancelMessage: click(tarvoForm.cancelButton); return 0;
    // IsDialogMessageW asks for the default button this way; 0 means there is none.
    case DM_GETDEFID: {
        int button = defaultButton();
        return button < 0 ? 0 : MAKELRESULT(firstId + button, DC_HASDEFID);
    }
    case WM_CTLCOLORSTATIC: {
        int i = indexOf(reinterpret_cast<HWND>(lParam));
        // Only labels get their table colour; any other static falls through to default handling.
        if (i < 0 || tarvoControls[i].kind != tarvoLabel) break;
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, tarvoControls[i].colour);
        SetBkColor(dc, GetSysColor(COLOR_APPWORKSPACE));
        return reinterpret_cast<LRESULT>(formBrush());
    }
    case WM_SETCURSOR: {
        int i = indexOf(reinterpret_cast<HWND>(wParam));
        // wParam is the window under the pointer; outside the client area or the table, the class
        // cursor applies, and returning TRUE keeps it from being reset.
        if (i < 0 || LOWORD(lParam) != HTCLIENT) break;
        SetCursor(LoadCursorW(nullptr, cursorName(tarvoControls[i].cursor)));
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
        // Only Image1 is drawn; any other owner-drawn item gets default handling.
        if (indexOf(item->hwndItem) != Image1) break;
        drawBanner(*item);
        return TRUE;
    }
    // Ends tarvoMessageLoop, which returns this quit code of 0.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Window class and styles of one control.
struct ControlClass {
    const wchar_t *name;
    DWORD style, exStyle;
};

ControlClass controlClass(TarvoKind kind) {
    // Each control is a visible child that clips its siblings, so overlapping controls do not
    // paint over each other.
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS;
    switch (kind) {
    case tarvoImage: return {L"STATIC", child | SS_OWNERDRAW | SS_NOTIFY, 0};
    // The group clips its children so its frame does not paint over them, and WS_EX_CONTROLPARENT
    // lets Tab move into them.
    case tarvoGroupBox: return {groupClass, child | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
    case tarvoEdit: return {L"EDIT", child | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
    case tarvoLabel: return {L"STATIC", child | SS_LEFT | SS_NOTIFY, 0};
    // Every button carries the default style; the default at a given moment comes from
    // DM_GETDEFID.
    case tarvoButton: return {L"BUTTON", child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0};
    case tarvoProgressBar: break;
    }
    return {PROGRESS_CLASSW, child | PBS_SMOOTH, 0};
}

// A label without a size takes the size of its text.
SIZE labelSize(const TarvoControl &c) {
    SIZE size = {c.width, c.height};
    // The table size is used only when both parts are nonzero; a width of 0 with a height of 20
    // still measures both from the text.
    if (size.cx && size.cy) return size;
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font(c.fontHeight));
    std::wstring text = tarvoWide(c.text);
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

bool registerClasses(HINSTANCE instance) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one is the form a class background takes for a system colour.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.lpfnWndProc = formProc;
    wc.lpszClassName = formClass;
    if (!RegisterClassExW(&wc)) return false;
    // The group class has no icon but otherwise shares the form class's instance, cursor and
    // background.
    wc.hIcon = nullptr;
    wc.lpfnWndProc = groupProc;
    wc.lpszClassName = groupClass;
    return RegisterClassExW(&wc) != 0;
}
} // namespace

std::wstring tarvoWide(const std::string &utf8) {
    // Empty input is answered at once, because a length of 0 would make the conversion call report
    // failure.
    if (utf8.empty()) return {};
    // Called twice: first to learn the length, then to fill the string.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string tarvoUtf8(const std::wstring &wide) {
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string utf8(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                        nullptr, nullptr);
    return utf8;
}

HWND tarvoCreateForm(HINSTANCE instance) {
    // The progress class must be registered before any PROGRESS_CLASSW window is created.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&icc);
    if (!registerClasses(instance)) return nullptr;

    const TarvoFormLayout &f = tarvoForm;
    tarvoWindow =
        CreateWindowExW(0, formClass, tarvoWide(f.caption).c_str(),
                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                        f.left, f.top, f.width, f.height, nullptr, nullptr, instance, nullptr);
    if (!tarvoWindow) return nullptr;
    SendMessageW(tarvoWindow, WM_SETFONT, reinterpret_cast<WPARAM>(font(f.fontHeight)), FALSE);

    // A parent must come before its children in the table, because a child reads
    // tarvoHwnd[c.parent] while it is created.
    for (int i = 0; i < tarvoControlCount; i++) {
        const TarvoControl &c = tarvoControls[i];
        ControlClass cls = controlClass(c.kind);
        SIZE size = c.kind == tarvoLabel ? labelSize(c) : SIZE{c.width, c.height};
        // Controls with a negative parent sit directly on the form.
        HWND parent = c.parent < 0 ? tarvoWindow : tarvoHwnd[c.parent];
        tarvoHwnd[i] = CreateWindowExW(cls.exStyle, cls.name, tarvoWide(c.text).c_str(), cls.style,
                                       c.left, c.top, size.cx, size.cy, parent,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(firstId + i)),
                                       instance, nullptr);
        if (!tarvoHwnd[i]) return nullptr;
        SendMessageW(tarvoHwnd[i], WM_SETFONT, reinterpret_cast<WPARAM>(font(c.fontHeight)), FALSE);
        // Each progress bar is subclassed so progressProc sees its messages first.
        if (c.kind == tarvoProgressBar)
            progressBarProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                tarvoHwnd[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(progressProc)));
    }
    // Labels and the banner lie beneath the windowed controls, which cover
    // them where they overlap.
    for (int i = 0; i < tarvoControlCount; i++)
        if (tarvoControls[i].kind == tarvoLabel || tarvoControls[i].kind == tarvoImage)
            SetWindowPos(tarvoHwnd[i], HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return tarvoWindow;
}

int tarvoMessageLoop() {
    // Edit1 gets the initial focus, so Enter at start-up goes to its group's button.
    SetFocus(tarvoHwnd[Edit1]);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Gives the form dialog keys: Tab order, Enter, Esc and DM_GETDEFID.
        if (IsDialogMessageW(tarvoWindow, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
