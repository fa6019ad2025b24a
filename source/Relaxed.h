// A field shared between threads, read and written whole without ordering or locks.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

// Every load and store is a single relaxed atomic access: a reader on another thread sees either
// the old or the new value, never a torn one, and nobody waits. Nothing is published together
// with anything else: values that belong together share one word (RelaxedPair below).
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

// Two 32-bit values kept in one 64-bit word, so a reader never sees one of them new and the other
// old, and two writers racing leave one writer's pair whole.
template <typename A, typename B>
class RelaxedPair {
public:
    static_assert(sizeof(A) == 4 && sizeof(B) == 4);
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

    struct Value {
        A first;
        B second;
    };

    RelaxedPair(A first, B second) noexcept : bits(pack(first, second)) {}

    Value load() const noexcept { return unpack(bits.load(std::memory_order_relaxed)); }
    void store(A first, B second) noexcept { bits.store(pack(first, second), std::memory_order_relaxed); }

private:
    static std::uint64_t pack(A first, B second) noexcept {
        return std::uint64_t{std::bit_cast<std::uint32_t>(first)} |
               std::uint64_t{std::bit_cast<std::uint32_t>(second)} << 32;
    }
    static Value unpack(std::uint64_t word) noexcept {
        return {std::bit_cast<A>(static_cast<std::uint32_t>(word)),
                std::bit_cast<B>(static_cast<std::uint32_t>(word >> 32))};
    }

    std::atomic<std::uint64_t> bits;
};
