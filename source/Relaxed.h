// A field shared between threads, read and written whole without ordering or locks.
#pragma once

#include <atomic>

// Every load and store is a single relaxed atomic access: a reader on another thread sees either
// the old or the new value, never a torn one, and nobody waits. Nothing is published together
// with anything else; that is all the effect's threads need from each other.
template <typename T>
class Relaxed {
public:
    static_assert(std::atomic<T>::is_always_lock_free);

    constexpr Relaxed(T initial = T()) noexcept : value(initial) {}
    Relaxed(const Relaxed& other) noexcept : value(other.load()) {}
    Relaxed& operator=(const Relaxed& other) noexcept {
        store(other.load());
        return *this;
    }

    T load() const noexcept { return value.load(std::memory_order_relaxed); }
    void store(T v) noexcept { value.store(v, std::memory_order_relaxed); }

    operator T() const noexcept { return load(); }
    Relaxed& operator=(T v) noexcept {
        store(v);
        return *this;
    }

private:
    std::atomic<T> value;
};
