#include "pcre2_regex_engine.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace tk::url::pattern {

// PCRE2's own defaults, set here so that they hold whatever the library was built with:
// match_limit bounds backtracking steps (a 1 MiB component still matches; a pathological
// pattern stops within tens of milliseconds), heap_limit (KiB) the memory for them.
constexpr uint32_t k_match_limit = 10'000'000;
constexpr uint32_t k_heap_limit_kib = 20 * 1024;

struct Pcre2RegexEngine::Code {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    uint32_t capture_count = 0;
    bool jit = false;

    Code() = default;
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;
    ~Code()
    {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }
};

namespace {

// One match data block per thread, grown to the largest group count seen, so that matching
// allocates nothing after the first few calls.
class MatchData {
public:
    ~MatchData() { pcre2_match_data_free(m_data); }

    pcre2_match_data* for_groups(uint32_t capture_count)
    {
        if (!m_data || m_pairs < capture_count + 1) {
            pcre2_match_data_free(m_data);
            m_pairs = capture_count + 1;
            m_data = pcre2_match_data_create(m_pairs, nullptr);
        }
        return m_data;
    }

private:
    pcre2_match_data* m_data = nullptr;
    uint32_t m_pairs = 0;
};

thread_local MatchData t_match_data;

std::string error_text(int code)
{
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
        return "PCRE2 error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

// Runs the pattern; the count of pairs set on a match, 0 on no match, or an error.
Result<int> run(const Pcre2RegexEngine::Code& code, std::string_view subject, pcre2_match_data* data)
{
    auto subject_pointer = reinterpret_cast<PCRE2_SPTR>(subject.data());
    int rc = pcre2_match(code.code, subject_pointer, subject.size(), 0, 0, data, code.context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        // The JIT's machine stack is small; the interpreter keeps its frames on the heap.
        rc = pcre2_match(code.code, subject_pointer, subject.size(), 0, PCRE2_NO_JIT, data, code.context);
    }
    if (rc == PCRE2_ERROR_NOMATCH)
        return 0;
    if (rc < 0)
        return input_error(concat("the regular expression engine gave up (", error_text(rc), ")"));
    return rc;
}

} // namespace

Result<Pcre2RegexEngine::Regex> Pcre2RegexEngine::compile(std::string_view source, IgnoreCase ignore_case)
{
    // $ matches only at the very end, as without ECMAScript's m flag; no UTF mode, since the
    // translated pattern and every subject are ASCII.
    uint32_t options = PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_UNSET_BACKREF | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;
    if (ignore_case == IgnoreCase::Yes)
        options |= PCRE2_CASELESS;
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    auto code = std::make_shared<Code>();
    code->code = pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options, &error_code, &error_offset, nullptr);
    if (!code->code)
        return pattern_error(
            concat("the regular expression engine refused the pattern (", error_text(error_code), ")"));
    pcre2_pattern_info(code->code, PCRE2_INFO_CAPTURECOUNT, &code->capture_count);
    code->jit = pcre2_jit_compile(code->code, PCRE2_JIT_COMPLETE) == 0;
    code->context = pcre2_match_context_create(nullptr);
    if (!code->context)
        return pattern_error("out of memory");
    pcre2_set_match_limit(code->context, k_match_limit);
    pcre2_set_heap_limit(code->context, k_heap_limit_kib);
    return Regex(std::move(code));
}

Result<bool> Pcre2RegexEngine::test(const Regex& regex, std::string_view subject)
{
    pcre2_match_data* data = t_match_data.for_groups(regex->capture_count);
    if (!data)
        return input_error("out of memory");
    TK_TRY_ASSIGN(pairs, run(*regex, subject, data));
    return pairs > 0;
}

Result<bool> Pcre2RegexEngine::exec(const Regex& regex, std::string_view subject, RegexCaptures& captures)
{
    pcre2_match_data* data = t_match_data.for_groups(regex->capture_count);
    if (!data)
        return input_error("out of memory");
    TK_TRY_ASSIGN(pairs, run(*regex, subject, data));
    if (pairs == 0)
        return false;
    captures.assign(regex->capture_count, std::nullopt);
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    for (uint32_t i = 1; i <= regex->capture_count && i < static_cast<uint32_t>(pairs); ++i) {
        PCRE2_SIZE start = ovector[2 * i];
        PCRE2_SIZE end = ovector[2 * i + 1];
        if (start != PCRE2_UNSET)
            captures[i - 1] = subject.substr(start, end - start);
    }
    return true;
}

} // namespace tk::url::pattern
