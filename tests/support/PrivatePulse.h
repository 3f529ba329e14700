// A private PulseAudio with one null sink, started in a folder of its own under the temporary
// folder, so a desktop's own sound server is never touched: this process's sound goes to it
// (PULSE_SERVER), and everything the server and its clients keep goes into the folder.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "ChildProcess.h"

class TPrivatePulse {
public:
    TPrivatePulse() = default;
    TPrivatePulse(const TPrivatePulse &) = delete;
    TPrivatePulse &operator=(const TPrivatePulse &) = delete;
    ~TPrivatePulse() { Stop(); }

    // PulseAudio and its pactl are installed.
    static bool Installed() { return !Which("pulseaudio").empty() && !Which("pactl").empty(); }

    // Starts the server with the sink Sink as its default, in a new folder named after Name;
    // empty once it answers (within 30 s, a busy machine may take a while), else why not.
    std::string Start(const std::string &Name, const std::string &Sink)
    {
        const std::string pulseaudio = Which("pulseaudio"), pactl = Which("pactl");
        if (pulseaudio.empty() || pactl.empty()) return "no PulseAudio (and its pactl) installed";
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / (Name + ".XXXXXX")).string();
        if (!mkdtemp(pattern.data())) return "no temporary folder for " + pattern;
        Folder = pattern;
        Log = (Folder / "server.log").string();
        const std::string socket = (Folder / "native").string();
        setenv("HOME", Folder.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", Folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Folder / "config").c_str(), 1);
        setenv("XDG_STATE_HOME", (Folder / "state").c_str(), 1);
        setenv("PULSE_RUNTIME_PATH", Folder.c_str(), 1);
        setenv("PULSE_STATE_PATH", Folder.c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        Pid = Spawn({pulseaudio, "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=no",
                     "--log-target=stderr", "-L", "module-native-protocol-unix socket=" + socket + " auth-anonymous=1",
                     "-L", "module-null-sink sink_name=" + Sink + " rate=44100"},
                    Log);
        if (Pid <= 0) return "PulseAudio could not be started";
        Address = "unix:" + socket;
        setenv("PULSE_SERVER", Address.c_str(), 1);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (RunToEnd({pactl, "info"}, Log) != 0) {
            if (std::chrono::steady_clock::now() > until) return "the private PulseAudio did not answer within 30 s";
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        RunToEnd({pactl, "set-default-sink", Sink}, Log);
        return {};
    }

    // Ends the server (killed if it does not end within 10 s); Remove: its folder goes too.
    void Stop(bool Remove = true)
    {
        End(Pid, SIGTERM);
        Pid = -1;
        std::error_code ec;
        if (Remove && !Folder.empty()) std::filesystem::remove_all(Folder, ec);
        Folder.clear();
    }

    std::filesystem::path Folder;
    std::string Log;
    std::string Address; // for PULSE_SERVER or pa_simple_new
    pid_t Pid = -1;
};
