// zone_setting.h - sets the process's time zone (TZ) for one test and puts the previous setting back after it.
// An empty zone leaves TZ alone.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class TZoneSetting
{
public:
    explicit TZoneSetting(const std::string& zone)
    {
        if (zone.empty())
            return;
        m_Set = true;
        if (const char* old = std::getenv("TZ"))
            m_Old = old;
        setenv("TZ", zone.c_str(), 1);
        tzset();
    }
    ~TZoneSetting()
    {
        if (!m_Set)
            return;
        if (m_Old)
            setenv("TZ", m_Old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TZoneSetting(const TZoneSetting&) = delete;
    TZoneSetting& operator=(const TZoneSetting&) = delete;

private:
    bool m_Set = false;
    std::optional<std::string> m_Old;
};
