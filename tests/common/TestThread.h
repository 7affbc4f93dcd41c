// A thread of the tests, made by the system: the C++ library of these builds takes its locks
// from the system and has no thread class of its own.
#pragma once
#include <windows.h>

#include <functional>

class CTestThread {
public:
    CTestThread() = default;
    // Runs body on a new thread at once.
    explicit CTestThread(std::function<void()> body);
    // Joins first, as std::jthread does.
    ~CTestThread();
    CTestThread(CTestThread&& other) noexcept;
    CTestThread& operator=(CTestThread&& other) noexcept;
    CTestThread(const CTestThread&) = delete;
    CTestThread& operator=(const CTestThread&) = delete;

    // Waits until the body has returned; nothing for a thread never started or already joined.
    void Join();

private:
    static unsigned __stdcall Run(void* body) noexcept;
    HANDLE m_hThread = nullptr;
};
