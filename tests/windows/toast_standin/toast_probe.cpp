// The program's own toast path, ToastNotifier::show_now, driven from the command line, so the cases can
// run it against the toast stand-in (or against wine without it). One line "hresult 0x........" per toast
// shown; exit code 0 when all succeeded, 1 when one failed, 2 for a wrong command line.
//   toast_probe --aumid ID [--threads N] [--pause] TOAST...
//   TOAST: --xml XML | --text TITLE BODY (the XML the program builds for a notification, Windows 10)
// --threads N shows each toast from N threads at once, as the program shows concurrent notifications;
// --pause prints "next" before each toast after the first and waits for a line on standard input.

#include "toolkit/notify/toast_xml.h"
#include "toolkit/win32/text.h"
#include "toolkit/win32/toast_notifier.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

int usage(const char* why)
{
    std::fprintf(stderr,
        "toast_probe: %s\nusage: toast_probe --aumid ID [--threads N] [--pause] "
        "(--xml XML | --text TITLE BODY)...\n",
        why);
    return 2;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    std::wstring aumid;
    bool have_aumid = false;
    unsigned threads = 1;
    bool pause = false;
    std::vector<std::wstring> toasts;
    for (int i = 1; i < argc; ++i) {
        std::wstring option = argv[i];
        auto left = argc - i - 1;
        if (option == L"--aumid" && left >= 1) {
            aumid = argv[++i];
            have_aumid = true;
        } else if (option == L"--threads" && left >= 1) {
            threads = unsigned(std::wcstoul(argv[++i], nullptr, 10));
            if (threads == 0 || threads > 64)
                return usage("--threads takes 1 to 64");
        } else if (option == L"--pause") {
            pause = true;
        } else if (option == L"--xml" && left >= 1) {
            toasts.emplace_back(argv[++i]);
        } else if (option == L"--text" && left >= 2) {
            std::string title = tk::win32::to_utf8(argv[i + 1]);
            std::string body = tk::win32::to_utf8(argv[i + 2]);
            i += 2;
            toasts.push_back(tk::win32::to_wide(tk::notify::toast_xml(title, body, 10)));
        } else {
            return usage("unknown option or missing value");
        }
    }
    if (!have_aumid || toasts.empty())
        return usage("an --aumid and at least one toast are needed");

    bool all_shown = true;
    for (size_t index = 0; index < toasts.size(); ++index) {
        if (pause && index > 0) {
            std::printf("next\n");
            std::fflush(stdout);
            char line[64];
            if (!std::fgets(line, sizeof line, stdin))
                return usage("standard input ended during --pause");
        }
        std::vector<HRESULT> results(threads, E_FAIL);
        std::vector<std::thread> running;
        for (unsigned t = 0; t < threads; ++t) {
            running.emplace_back([&, t] { results[t] = tk::win32::ToastNotifier::show_now(aumid, toasts[index]); });
        }
        for (auto& thread : running)
            thread.join();
        for (HRESULT result : results) {
            std::printf("hresult 0x%08lX\n", static_cast<unsigned long>(result));
            all_shown = all_shown && SUCCEEDED(result);
        }
        std::fflush(stdout);
    }
    return all_shown ? 0 : 1;
}
