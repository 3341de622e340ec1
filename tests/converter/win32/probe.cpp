// Looks into a running window from outside, for the window test:
//   tarvo-probe controls CAPTION     the window's frame and client size, then
//                                    each control: class, the caption of its
//                                    parent (empty for the window), left, top,
//                                    width, height (in its parent), text
//   tarvo-probe box CAPTION MS       waits up to MS milliseconds for a message
//                                    box with that caption and prints its text
//   tarvo-probe press CAPTION        presses the OK button of that message box
//                                    and waits until the box has gone
//   tarvo-probe close CAPTION        asks the window to close
// Fields are separated by tabs. Exit status 1 when the window is not found.
#include <cstdio>
#include <cwchar>
#include <string>
#include <windows.h>

namespace {
std::string utf8(const std::wstring &wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, s.data(), n, nullptr, nullptr);
    return s;
}

// Asks the window itself, which also works for edit boxes of another process.
std::wstring text(HWND hwnd) {
    wchar_t buffer[1024] = {};
    DWORD_PTR n = 0;
    if (!SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG, 5000, &n))
        return {};
    return std::wstring(buffer, n);
}

std::wstring className(HWND hwnd) {
    wchar_t buffer[256];
    int n = GetClassNameW(hwnd, buffer, 256);
    return std::wstring(buffer, n > 0 ? n : 0);
}

BOOL CALLBACK printControl(HWND hwnd, LPARAM form) {
    HWND parent = GetParent(hwnd);
    RECT r;
    GetWindowRect(hwnd, &r);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT *>(&r), 2);
    std::string parentText = parent == reinterpret_cast<HWND>(form) ? "" : utf8(text(parent));
    printf("%s\t%s\t%ld\t%ld\t%ld\t%ld\t%s\n", utf8(className(hwnd)).c_str(), parentText.c_str(),
           r.left, r.top, r.right - r.left, r.bottom - r.top, utf8(text(hwnd)).c_str());
    return TRUE;
}

struct BoxSearch {
    const wchar_t *caption;
    HWND found;
};

BOOL CALLBACK findBox(HWND hwnd, LPARAM param) {
    auto *search = reinterpret_cast<BoxSearch *>(param);
    if (className(hwnd) == L"#32770" && text(hwnd) == search->caption && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK printStatic(HWND hwnd, LPARAM) {
    std::wstring t = text(hwnd);
    if (className(hwnd) == L"Static" && !t.empty()) printf("%s\n", utf8(t).c_str());
    return TRUE;
}
} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: tarvo-probe controls|box|press|close CAPTION [MS]\n");
        return 2;
    }
    std::wstring command = argv[1];
    if (command == L"box" || command == L"press") {
        BoxSearch search = {argv[2], nullptr};
        DWORD limit = argc > 3 ? wcstoul(argv[3], nullptr, 10) : 0;
        for (DWORD waited = 0;; waited += 50) {
            EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
            if (search.found || waited >= limit) break;
            Sleep(50);
        }
        if (!search.found) return 1;
        if (command == L"box") {
            EnumChildWindows(search.found, printStatic, 0);
            return 0;
        }
        // A closed box is hidden at once and destroyed a little later.
        PostMessageW(search.found, WM_COMMAND, IDOK, 0);
        for (int waited = 0; IsWindow(search.found) && IsWindowVisible(search.found);
             waited += 50) {
            if (waited >= 10000) return 1;
            Sleep(50);
        }
        return 0;
    }
    HWND form = FindWindowW(nullptr, argv[2]);
    if (!form) return 1;
    if (command == L"close") return PostMessageW(form, WM_CLOSE, 0, 0) ? 0 : 1;
    RECT frame, client;
    GetWindowRect(form, &frame);
    GetClientRect(form, &client);
    printf("window\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\n", frame.left, frame.top,
           frame.right - frame.left, frame.bottom - frame.top, client.right, client.bottom);
    EnumChildWindows(form, printControl, reinterpret_cast<LPARAM>(form));
    return 0;
}
