// The DLL's way in, as the system's WinRT activation finds it: the class ids' DllPath names this file,
// and RoGetActivationFactory calls DllGetActivationFactory (toast_standin.def gives the exports their
// names, which the SDK's headers declare otherwise).

#include "tests/windows/standin/object.h"
#include "tests/windows/standin/record_file.h"
#include "tests/windows/toast_standin/classes.h"
#include "tests/windows/toast_standin/record.h"

#include <windows.h>

#include <hstring.h>

extern "C" {

HRESULT STDAPICALLTYPE toast_get_activation_factory(HSTRING class_id, void** factory)
{
    return toast_standin::activation_factory(class_id, factory);
}

HRESULT STDAPICALLTYPE toast_can_unload_now()
{
    // Objects are never freed (a release too many is counted on them), so the DLL must stay.
    return S_FALSE;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    // By now the host has let go of everything it will let go of: what is still held is a leak.
    if (reason == DLL_PROCESS_DETACH) {
        toast_standin::record("exit", standin::exit_fields());
    }
    return TRUE;
}

} // extern "C"
