// The two ways in: the loader's documented export, and the runtime's own export that the loader calls.
// One DLL carries both; tests install it as WebView2Loader.dll beside the program, or as
// EBWebView\x64\EmbeddedBrowserWebView.dll in a runtime folder that the EdgeUpdate registry values name.

#include "log.h"
#include "record_file.h"
#include "object.h"
#include "runtime.h"

#include <windows.h>

using standin::CreationPath;
using standin::Environment;

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateCoreWebView2EnvironmentWithOptions(PCWSTR, PCWSTR user_data_folder, void* options, void* handler)
{
    return Environment::create(CreationPath::Loader, user_data_folder, options, handler);
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2Environment(void* handler)
{
    return Environment::create(CreationPath::Loader, nullptr, nullptr, handler);
}

__declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version)
{
    if (!version)
        return E_POINTER;
    *version = standin::task_string(L"120.0.0.0");
    return S_OK;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool, int, PCWSTR user_data_folder, void* options, void* handler)
{
    return Environment::create(CreationPath::Runtime, user_data_folder, options, handler);
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    // By now the host has let go of everything it will let go of: what is still held is a leak.
    if (reason == DLL_PROCESS_DETACH) {
        standin::log_event("exit", standin::exit_fields());
    }
    return TRUE;
}

} // extern "C"
