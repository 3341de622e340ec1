// Stands in for cbin.exe in the window test: writes the command line it was
// started with, then each argument as the C runtime split it, one a line,
// into cbin-args.txt beside itself.
#include <cstdio>
#include <string>
#include <windows.h>

namespace {
std::string utf8(const wchar_t *wide) {
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, s.data(), n, nullptr, nullptr);
    return s;
}
} // namespace

int wmain(int argc, wchar_t **argv) {
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (n == 0 || n == MAX_PATH) return 1;
    std::wstring dir(self, n);
    dir.resize(dir.find_last_of(L'\\') + 1);
    std::wstring part = dir + L"cbin-args.part", done = dir + L"cbin-args.txt";

    FILE *f = _wfopen(part.c_str(), L"wb");
    if (!f) return 1;
    std::string text = utf8(GetCommandLineW()) + "\n";
    for (int i = 1; i < argc; i++)
        text += utf8(argv[i]) + "\n";
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = fclose(f) == 0 && ok;
    // Whole or not at all: the test waits for the final name.
    return ok && MoveFileExW(part.c_str(), done.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
