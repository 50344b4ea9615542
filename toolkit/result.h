#pragma once

// A value or an error, for every fallible step of the toolkit. C++20 has no std::expected, so this is
// the small type we need: Result<T> holds a T or an Error; Result<void> holds nothing or an Error.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace tk {

// An error that can describe itself as text. The text is what a diagnostic or a page finally shows.
struct Error {
    std::string message;
};

template<typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_storage(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Error error)
        : m_storage(std::in_place_index<1>, std::move(error))
    {
    }

    bool has_value() const { return m_storage.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() &
    {
        assert(has_value());
        return std::get<0>(m_storage);
    }
    const T& value() const&
    {
        assert(has_value());
        return std::get<0>(m_storage);
    }
    T&& value() &&
    {
        assert(has_value());
        return std::get<0>(std::move(m_storage));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const
    {
        assert(!has_value());
        return std::get<1>(m_storage);
    }

private:
    std::variant<T, Error> m_storage;
};

template<>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
        , m_failed(true)
    {
    }

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    const Error& error() const
    {
        assert(m_failed);
        return m_error;
    }

private:
    Error m_error;
    bool m_failed = false;
};

inline Result<void> success()
{
    return {};
}

} // namespace tk

// Propagates the error of a fallible expression out of the enclosing function.
#define TK_TRY(expr)                                                                                                   \
    do {                                                                                                               \
        auto tk_try_result_ = (expr);                                                                                  \
        if (!tk_try_result_)                                                                                           \
            return tk::Error { tk_try_result_.error() };                                                               \
    } while (0)

// Propagates the error of a fallible expression out of the enclosing function, and otherwise binds its
// value to a new local `name`.
#define TK_TRY_ASSIGN(name, expr)                                                                                      \
    auto name##_tk_try_result_ = (expr);                                                                               \
    if (!name##_tk_try_result_)                                                                                        \
        return tk::Error { name##_tk_try_result_.error() };                                                            \
    auto name = std::move(name##_tk_try_result_).value()
