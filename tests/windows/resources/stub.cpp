// An empty windowed program that carries the resources when no real talvoro-chat.exe is built.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    return 0;
}
