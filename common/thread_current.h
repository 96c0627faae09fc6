#pragma once
// A thread's current object of one kind (its log capture, its event relay, its part lender), set for a scope.

// The calling thread's current T, or null. A plain pointer, so no thread-local object has a destructor.
template <typename T>
T*& threadCurrent()
{
    thread_local T* current = nullptr;
    return current;
}

// Makes value the calling thread's current T for the object's lifetime (the previous one comes back after it).
template <typename T>
class ScopedCurrent {
public:
    explicit ScopedCurrent(T* value) : previous_(threadCurrent<T>()) { threadCurrent<T>() = value; }
    ~ScopedCurrent() { threadCurrent<T>() = previous_; }
    ScopedCurrent(const ScopedCurrent&) = delete;
    ScopedCurrent& operator=(const ScopedCurrent&) = delete;

private:
    T* previous_;
};
