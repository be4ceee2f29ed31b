// aria2_client.h - remote calls to a running aria2 over its JSON-RPC interface, and finding or starting one.
//
// The download-manager adapter hands addresses to aria2. It finds aria2 through a small settings file,
// $XDG_CONFIG_HOME/quarvel/aria2.conf (key=value lines: address, port, secret, and `managed`), or, when there is
// none, starts `aria2c` itself: RPC on loopback only, a random secret, downloads into the user's download folder,
// detached so that it outlives the script, and writes the settings file (readable by the user alone) so that the
// next script finds the same aria2. An aria2 the adapter started (managed) that has gone away is started again; one
// the user configured that does not answer is an error, as is a refused secret, so nothing is ever reported as
// handed over that aria2 did not accept.
#pragma once

#include <cstdint>
#include <string>

#include "text/json.h"

struct TAria2Endpoint {
    std::string Host = "127.0.0.1";
    uint16_t Port = 6800;
    std::string Secret;
    bool Managed = false; // started by the adapter, which may start it again
};

class TAria2Client
{
public:
    explicit TAria2Client(TAria2Endpoint endpoint, int timeout_ms = 10000)
        : m_Endpoint(std::move(endpoint)), m_TimeoutMs(timeout_ms)
    {
    }
    const TAria2Endpoint& Endpoint() const { return m_Endpoint; }
    // Calls an aria2 method; the secret token goes before the parameters. False with a message when aria2 cannot
    // be reached, refuses the call or answers something that is no JSON-RPC answer. `unreachable` tells the first
    // case apart.
    bool Call(const std::string& method, const TJson& params, TJson& result, std::string& error,
              bool* unreachable = nullptr) const;

private:
    TAria2Endpoint m_Endpoint;
    int m_TimeoutMs;
};

// Where the adapter looks and what it starts; the defaults come from the environment.
struct TAria2Setup {
    std::string SettingsPath;   // default: $XDG_CONFIG_HOME (or ~/.config)/quarvel/aria2.conf
    std::string DownloadFolder; // default: $XDG_DOWNLOAD_DIR, the user-dirs entry, or ~/Downloads
    std::string Program = "aria2c";
    int StartTimeoutMs = 10000;
    static TAria2Setup FromEnvironment();
};

// Reads the settings file; false when there is none (or it names no usable port).
bool ReadAria2Settings(const std::string& path, TAria2Endpoint& endpoint);
// The aria2 configuration file (mode 600) through which the adapter gives the aria2 it starts its secret: never
// on aria2c's command line, which every local user can read. Beside the settings file, named "aria2c.conf".
std::string Aria2ConfigurationPath(const TAria2Setup& setup);
bool WriteAria2Settings(const std::string& path, const TAria2Endpoint& endpoint, std::string& error);

// Finds the aria2 to use: the configured one, or a new one started (and recorded) when there is none or the
// managed one is gone. False with a message naming what to do (the package to install, the aria2 that does not
// answer).
bool ConnectAria2(const TAria2Setup& setup, TAria2Endpoint& endpoint, std::string& error);
