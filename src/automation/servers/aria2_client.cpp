// aria2_client.cpp - calling aria2 and finding or starting it.
#include "automation/servers/aria2_client.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "automation/servers/http_post.h"
#include "platform/whole_file.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kRpcPath = "/jsonrpc";
constexpr const char* kPackageHint = "aria2c is not installed: install the Debian package \"aria2\"";

std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    // A variable that is set to the empty string counts as unset.
    return value && *value ? std::string(value) : fallback;
}

std::string HomeFolder() { return EnvOr("HOME", "/tmp"); }

std::string ConfigFolder() { return EnvOr("XDG_CONFIG_HOME", HomeFolder() + "/.config"); }

// XDG_DOWNLOAD_DIR from the environment, else from user-dirs.dirs, else ~/Downloads.
std::string UserDownloadFolder()
{
    std::string folder = EnvOr("XDG_DOWNLOAD_DIR", "");
    if (!folder.empty())
        return folder;
    // Read in one piece: an input stream here would set up the C++ locales at every start of a program.
    std::string dirs;
    // A missing or unreadable file leaves no lines to scan, so the result falls through to
    // ~/Downloads.
    if (!ReadWholeFile(ConfigFolder() + "/user-dirs.dirs", dirs))
        dirs.clear();
    const std::string key = "XDG_DOWNLOAD_DIR=\"";
    for (size_t start = 0; start < dirs.size();) {
        // The last line may lack a newline: find then gives npos, and min clamps the end to the
        // text size.
        size_t end = std::min(dirs.find('\n', start), dirs.size());
        std::string_view line(dirs.data() + start, end - start);
        start = end + 1;
        // Only lines of the form XDG_DOWNLOAD_DIR="value" with at least one character between the
        // quotes qualify; all others are skipped.
        if (!line.starts_with(key) || line.size() == key.size() || line.back() != '"')
            continue;
        std::string value(line.substr(key.size(), line.size() - key.size() - 1));
        // compare on a value shorter than five characters just reports a mismatch; "$HOME/Dl"
        // becomes the HOME folder followed by "/Dl".
        if (value.compare(0, 5, "$HOME") == 0)
            value = HomeFolder() + value.substr(5);
        // Relative or empty values are skipped, and later lines are still tried.
        if (!value.empty() && value[0] == '/')
            return value;
    }
    return HomeFolder() + "/Downloads";
}

std::string FindOnPath(const std::string& program)
{
    // A name containing a slash is checked as given rather than searched for on PATH.
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0 ? program : std::string();
    std::string path = EnvOr("PATH", "/usr/local/bin:/usr/bin:/bin");
    size_t start = 0;
    // <= lets the element after the last colon be visited; empty elements (end == start) are
    // skipped rather than taken as the current folder.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string candidate = path.substr(start, end - start) + "/" + program;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

// A loopback port nothing listens on at the moment.
int FreeLoopbackPort()
{
    // Binding port 0 lets the kernel choose an unused loopback port, which getsockname then reads
    // back; -1 when either call fails.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

bool RandomSecret(std::string& secret)
{
    unsigned char bytes[16];
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // False on a short read; the hex text is still written, so callers must drop it when this
    // returns false.
    bool ok = read(fd, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
    close(fd);
    static const char kHex[] = "0123456789abcdef";
    secret.clear();
    // Each byte gives two hex digits, high half first, so 16 bytes make a 32-character secret.
    for (unsigned char b : bytes) {
        secret += kHex[b >> 4];
        secret += kHex[b & 15];
    }
    return ok;
}

// aria2's own configuration file beside the settings: the secret goes to aria2 through it, since a command line is
// open to every local user (ps). Written for the user alone, whatever the file's mode was before.
bool WriteAria2Configuration(const std::string& path, const TAria2Endpoint& endpoint, std::string& error)
{
    std::error_code code;
    fs::create_directories(fs::path(path).parent_path(), code);
    // O_NOFOLLOW refuses a symbolic link at the path; the 0600 mode only applies when the file is
    // created, hence the fchmod below.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "can not write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text = "# written by the download-manager adapter for the aria2 it starts\nrpc-secret=" +
                       endpoint.Secret + "\n";
    bool ok = fchmod(fd, 0600) == 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close runs even after a failed write, and its own failure also counts.
    ok = close(fd) == 0 && ok;
    if (!ok)
        error = "can not write " + path;
    return ok;
}

// Runs aria2c as a daemon and waits for its first process (which forks the daemon and ends).
bool StartAria2(const TAria2Setup& setup, const TAria2Endpoint& endpoint, std::string& error)
{
    std::string program = FindOnPath(setup.Program);
    if (program.empty()) {
        error = kPackageHint;
        return false;
    }
    std::string configuration = Aria2ConfigurationPath(setup);
    if (!WriteAria2Configuration(configuration, endpoint, error))
        return false;
    std::error_code ignored;
    // A failure here is not reported.
    fs::create_directories(setup.DownloadFolder, ignored);
    // argv below points into these strings, so args must stay alive until posix_spawn returns;
    // rpc-listen-all=false keeps RPC on loopback.
    std::vector<std::string> args = {program,
                                     "--conf-path=" + configuration,
                                     "--enable-rpc=true",
                                     "--rpc-listen-all=false",
                                     "--rpc-listen-port=" + std::to_string(endpoint.Port),
                                     "--dir=" + setup.DownloadFolder,
                                     "--daemon=true",
                                     "--quiet=true"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input, output and error go to /dev/null, so the daemon holds none of the caller's
    // terminal or pipes.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "can not start " + program + ": " + std::strerror(rc);
        return false;
    }
    int status = 0;
    // Retried while interrupted by a signal, so the exit status is not lost.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Any exit other than status 0, including death by a signal (reported as -1), counts as a
    // failed start.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = program + " did not start (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                ")";
        return false;
    }
    return true;
}

bool Answers(const TAria2Endpoint& endpoint, std::string& error, bool& unreachable)
{
    TJson result;
    unreachable = false;
    // A short 3-second probe: getVersion takes no parameters, and `unreachable` tells a transport
    // failure apart from a refusal such as a wrong secret.
    return TAria2Client(endpoint, 3000).Call("aria2.getVersion", TJson::Array(), result, error, &unreachable);
}

} // namespace

bool TAria2Client::Call(const std::string& method, const TJson& params, TJson& result, std::string& error,
                        bool* unreachable) const
{
    if (unreachable)
        *unreachable = false;
    // Builds {"jsonrpc":"2.0","id":"qv","method":...,"params":[...]}; the id is constant because
    // each request carries one call.
    TJson request = TJson::Object();
    request.Set("jsonrpc", TJson::String("2.0"));
    request.Set("id", TJson::String("qv"));
    request.Set("method", TJson::String(method));
    TJson all = TJson::Array();
    // With a secret, params become ["token:<secret>", p1, p2, ...]; without one, they are the
    // given items alone.
    if (!m_Endpoint.Secret.empty())
        all.Add(TJson::String("token:" + m_Endpoint.Secret));
    for (const TJson& param : params.Items())
        all.Add(param);
    request.Set("params", std::move(all));

    THttpAnswer answer;
    std::string transport_error;
    // Only a failed HTTP exchange sets unreachable; an answer of any status does not.
    if (!HttpPost(m_Endpoint.Host, m_Endpoint.Port, kRpcPath, "application/json", request.Write(), m_TimeoutMs,
                  answer, transport_error)) {
        if (unreachable)
            *unreachable = true;
        error = "aria2 at " + m_Endpoint.Host + ":" + std::to_string(m_Endpoint.Port) + " does not answer: " +
                transport_error;
        return false;
    }
    TJson reply;
    std::string parse_error;
    // A body that is not a JSON object is reported together with the HTTP status, whatever that
    // status is.
    if (!TJson::Parse(answer.Body, reply, parse_error) || !reply.IsObject()) {
        error = "aria2 answered HTTP " + std::to_string(answer.Status) + " without a JSON-RPC reply";
        return false;
    }
    // The error member is checked before the status, so aria2's own message is reported even on a
    // non-200 answer.
    if (const TJson* failure = reply.Find("error")) {
        const TJson* message = failure->Find("message");
        std::string text = message && message->IsString() ? message->Text() : std::string("unknown error");
        error = "aria2 refused " + method + ": " + text;
        return false;
    }
    const TJson* value = reply.Find("result");
    // A reply without a result fails, and so does any status other than 200, even when a result is
    // present.
    if (!value || answer.Status != 200) {
        error = "aria2 answered HTTP " + std::to_string(answer.Status) + " without a result";
        return false;
    }
    result = *value;
    return true;
}

std::string Aria2ConfigurationPath(const TAria2Setup& setup)
{
    // E.g. settings at ~/.config/quarvel/aria2.conf put the aria2 configuration at
    // ~/.config/quarvel/aria2c.conf.
    return (fs::path(setup.SettingsPath).parent_path() / "aria2c.conf").string();
}

TAria2Setup TAria2Setup::FromEnvironment()
{
    TAria2Setup setup;
    setup.SettingsPath = ConfigFolder() + "/quarvel/aria2.conf";
    setup.DownloadFolder = UserDownloadFolder();
    return setup;
}

bool ReadAria2Settings(const std::string& path, TAria2Endpoint& endpoint)
{
    std::ifstream in(path);
    if (!in)
        return false;
    TAria2Endpoint read;
    // Zero overrides the default 6800, so a file without a valid port line is rejected below
    // instead of falling back to 6800.
    read.Port = 0;
    std::string line;
    while (std::getline(in, line)) {
        // CR LF line ends are accepted; values are otherwise taken verbatim, spaces included.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        std::string key = line.substr(0, equals);
        std::string value = line.substr(equals + 1);
        if (key == "address")
            read.Host = value;
        else if (key == "port") {
            char* end = nullptr;
            long port = std::strtol(value.c_str(), &end, 10);
            // A port must parse completely as a number from 1 to 65535; otherwise the line is
            // ignored and the port keeps its earlier value.
            if (end && *end == '\0' && port > 0 && port < 65536)
                read.Port = static_cast<uint16_t>(port);
        } else if (key == "secret")
            read.Secret = value;
        else if (key == "managed")
            read.Managed = value == "true";
    }
    if (read.Port == 0 || read.Host.empty())
        return false;
    endpoint = read;
    return true;
}

bool WriteAria2Settings(const std::string& path, const TAria2Endpoint& endpoint, std::string& error)
{
    std::error_code code;
    fs::create_directories(fs::path(path).parent_path(), code);
    // The text goes to a temporary file that is then renamed over the target, so a reader sees
    // either the old file or the complete new one; the temporary file is removed on failure.
    std::string temp = path + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); // the secret is the user's alone
    if (fd < 0) {
        error = "can not write " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text = "# aria2 for the download-manager adapter\naddress=" + endpoint.Host +
                       "\nport=" + std::to_string(endpoint.Port) + "\nsecret=" + endpoint.Secret +
                       "\nmanaged=" + (endpoint.Managed ? "true" : "false") + "\n";
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        error = "can not write " + path;
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool ConnectAria2(const TAria2Setup& setup, TAria2Endpoint& endpoint, std::string& error)
{
    TAria2Endpoint configured;
    // When there are no settings, control falls straight through to starting a new aria2.
    if (ReadAria2Settings(setup.SettingsPath, configured)) {
        bool unreachable = false;
        if (Answers(configured, error, unreachable)) {
            endpoint = configured;
            return true;
        }
        // A configured aria2 that refuses us, or one the user runs, is theirs to fix; a managed one that has gone
        // away is started again.
        if (!configured.Managed || !unreachable)
            return false;
    }
    TAria2Endpoint fresh;
    fresh.Managed = true;
    int port = FreeLoopbackPort();
    // Either failure leaves nothing started.
    if (port <= 0 || !RandomSecret(fresh.Secret)) {
        error = "can not prepare a local aria2";
        return false;
    }
    fresh.Port = static_cast<uint16_t>(port);
    if (!StartAria2(setup, fresh, error))
        return false;
    // Polls every 50 ms until the new aria2 answers; a refusal ends the wait at once, while
    // connection failures are retried until the deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(setup.StartTimeoutMs);
    for (;;) {
        bool unreachable = false;
        if (Answers(fresh, error, unreachable))
            break;
        if (!unreachable || std::chrono::steady_clock::now() > deadline) {
            error = "the aria2 just started does not answer: " + error;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Settings are recorded only after the new aria2 has answered, so a failed start never
    // replaces the settings file.
    if (!WriteAria2Settings(setup.SettingsPath, fresh, error))
        return false;
    endpoint = fresh;
    return true;
}
