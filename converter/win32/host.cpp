// The handlers' view of the window and the system on Windows.
#include "tarvo_win32.h"

#include <commctrl.h>
#include <urlmon.h>
#include <vector>

namespace {
void setProgress(TarvoId bar, int percent) {
    SendMessageW(tarvoHwnd[bar], PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    // The schedule sleeps on this thread, so the bar is drawn now.
    UpdateWindow(tarvoHwnd[bar]);
}

void sleepMs(unsigned ms) {
    Sleep(ms);
}

void showInfo(const std::string &text) {
    MessageBoxW(tarvoWindow, tarvoWide(text).c_str(), L"Information", MB_OK | MB_ICONINFORMATION);
}

void showMessage(const std::string &text) {
    MessageBoxW(tarvoWindow, tarvoWide(text).c_str(), tarvoWide(tarvoForm.title).c_str(), MB_OK);
}

// Starts the program by Windows' usual search for its bare name (the
// program's own folder first) and lets it run on its own.
bool start(const TarvoCommand &command) {
    std::wstring line = tarvoWide(command.commandLine);
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0'); // CreateProcessW may write into the line
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = command.hidden ? SW_HIDE : SW_SHOWNORMAL;
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

void openUrl(const std::string &url) {
    HlinkNavigateString(nullptr, tarvoWide(url).c_str());
}
} // namespace

const TarvoHost tarvoWin32Host = {setProgress, sleepMs, showInfo, showMessage, start, openUrl};
