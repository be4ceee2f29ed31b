// zone_setting.h - sets the process's time zone (TZ) for one test and puts the previous setting back after it.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

class TZoneSetting
{
public:
    explicit TZoneSetting(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_Old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TZoneSetting()
    {
        if (m_Old)
            setenv("TZ", m_Old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TZoneSetting(const TZoneSetting&) = delete;
    TZoneSetting& operator=(const TZoneSetting&) = delete;

private:
    std::optional<std::string> m_Old;
};
