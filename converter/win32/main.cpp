// tarvo-converter: one window of tasks that start outside tools.
#include "tarvo_win32.h"

#include <objbase.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    // Web pages are opened through COM.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (!tarvoCreateForm(instance)) {
        MessageBoxW(nullptr, L"The window could not be created.",
                    tarvoWide(tarvoForm.title).c_str(), MB_OK | MB_ICONERROR);
        return 1;
    }
    ShowWindow(tarvoWindow, show);
    UpdateWindow(tarvoWindow);
    int status = tarvoMessageLoop();
    CoUninitialize();
    return status;
}
