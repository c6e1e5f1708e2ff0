/*
 * Starts a private Xvfb, and on request openbox, as child processes, and runs a GoogleTest suite
 * on them. The constructor learns the display number through a pipe, then waits for the window
 * manager; stop() ends both. When either cannot be had, the tests run on Qt's offscreen platform.
 */
#include "ScratchXServer.h"

#include "QuietDesktop.h"
#include "ScriptedPrompts.h"
#include "platform/os/Application.h"

#include <memory>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

void endChild(pid_t& pid)
{
    // Also keeps -1 away from kill(), which would signal every process it may.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

} // namespace

ScratchXServer::ScratchXServer(const std::string& size, WindowManager wm)
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    const std::string screen = size + "x24";
    m_pid = fork();
    if (m_pid == 0) {
        ::close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", screen.c_str(),
               static_cast<char*>(nullptr));
        // _exit skips the parent's exit handlers and buffers, which the fork copied.
        _exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    char ch = 0;
    // Reads "99" and a newline as 99. If Xvfb fails to start, the pipe's last write end closes and
    // read() returns 0, so the wait ends early.
    while (poll(&pfd, 1, 15000) > 0 && read(fds[0], &ch, 1) == 1 && ch != '\n')
        number += ch;
    ::close(fds[0]);
    if (!number.empty())
        m_name = ":" + number;
    if (running() && wm == WindowManager::Openbox)
        startWindowManager();
}

ScratchXServer::~ScratchXServer()
{
    stop();
}

void ScratchXServer::stop()
{
    // The window manager is a client of the server, so it goes first.
    endChild(m_wmPid);
    endChild(m_pid);
    m_name.clear();
}

// Openbox runs its start-up command once it manages the screen: the mark it
// leaves says the windows shown from then on get their frames.
void ScratchXServer::startWindowManager()
{
    // An array, since mkdtemp writes the real name over the X's.
    char folder[] = "/tmp/kestrova-wm-XXXXXX";
    if (!mkdtemp(folder)) {
        stop();
        return;
    }
    const std::string mark = std::string(folder) + "/ready";
    const std::string startup = "touch " + mark;
    m_wmPid = fork();
    if (m_wmPid == 0) {
        setenv("DISPLAY", m_name.c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", "--startup", startup.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    struct stat info{};
    bool ready = false;
    // Waits up to 300 times 50 ms, about 15 seconds, and stops early when openbox has exited.
    for (int i = 0; i < 300 && m_wmPid > 0 && !ready; ++i) {
        ready = stat(mark.c_str(), &info) == 0;
        if (!ready && waitpid(m_wmPid, nullptr, WNOHANG) == m_wmPid)
            m_wmPid = -1; // no openbox here
        if (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    unlink(mark.c_str());
    rmdir(folder);
    // The server goes too, so the caller does not get a screen without window frames.
    if (!ready)
        stop();
}

int runTestsUnderWindowManager(int argc, char** argv, const std::string& size, ScratchXServer*& server)
{
    quietDesktop();
    bool listing = false;
    // Listing the tests needs no screen, so no server is started for it.
    for (int i = 1; i < argc; ++i)
        listing = listing || std::string(argv[i]).starts_with("--gtest_list_tests");
    std::unique_ptr<ScratchXServer> own;
    if (!listing)
        own = std::make_unique<ScratchXServer>(size, ScratchXServer::WindowManager::Openbox);
    if (own && own->running()) {
        server = own.get();
        qputenv("DISPLAY", own->name());
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int code = 0;
    {
        // The application is built after the variables are set, as Qt reads them then, and the
        // block ends it before the server is stopped.
        os::Application app(argc, argv);
        watchMessageBoxes();
        ::testing::InitGoogleTest(&argc, argv);
        code = RUN_ALL_TESTS();
    }
    server = nullptr;
    return code;
}

} // namespace testsupport
