// A callable passed to a function that calls it before returning and keeps no copy: a pointer
// to the caller's callable and one call through it. std::function would add its copying and
// type-erasure machinery to the program for every lambda passed.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

template <typename Signature>
class FunctionRef;

template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
public:
    // Refers to f, which must outlive the call that receives this reference (a temporary
    // lambda in the call's own argument list does).
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
    FunctionRef(F&& f) noexcept
        : m_object(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          m_call(&Call<std::remove_reference_t<F>>) {}

    R operator()(Args... args) const { return m_call(m_object, std::forward<Args>(args)...); }

private:
    template <typename F>
    static R Call(void* object, Args... args) {
        return (*static_cast<F*>(object))(std::forward<Args>(args)...);
    }

    void* m_object;
    R (*m_call)(void*, Args...);
};
