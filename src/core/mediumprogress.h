#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>

// Lets a call on a medium say, from its own thread, that the medium is answering: a slow medium
// (a share over a VPN, a drive that wakes up) is then told from one that does not answer at all.
// The call beats at each answer it gets; the interface thread asks how long the medium has been
// silent. Once the call has had its last answer it finishes, and whatever it does from then on
// (sorting a large folder) is its own work, which no medium can hold up.
class MediumProgress
{
public:
    MediumProgress() { beat(); }

    // An answer came from the medium. Any thread.
    void beat() { m_lastBeat = now(); }

    // The medium has given its last answer to this call. Any thread.
    void finish() { m_finished = true; }
    bool finished() const { return m_finished; }

    // The call is inside the system's reading of a directory. Any thread.
    void enterDirectoryRead() { m_readingDirectory = true; }
    bool readingDirectory() const { return m_readingDirectory && !m_finished; }

    // How long the medium has given no answer: since the last beat, or since the call began.
    qint64 silentMs() const { return now() - m_lastBeat; }

private:
    static qint64 now()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    std::atomic<qint64> m_lastBeat = 0;
    std::atomic<bool> m_finished = false;
    std::atomic<bool> m_readingDirectory = false;
};
