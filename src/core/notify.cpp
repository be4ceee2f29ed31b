// notify.cpp - symmetric, counted free-notification links.
#include "core/notify.h"

#include <algorithm>

TJNotify::~TJNotify() { NotifyFreed(); }

size_t TJNotify::Position(const TJNotify* other) const
{
    auto it = std::lower_bound(m_Linked.begin(), m_Linked.end(), other,
                               [](const TLink& l, const TJNotify* p) { return l.Other < p; });
    return static_cast<size_t>(it - m_Linked.begin());
}

bool TJNotify::IsLinkedTo(const TJNotify* other) const
{
    size_t i = Position(other);
    return i < m_Linked.size() && m_Linked[i].Other == other;
}

void TJNotify::AddLink(TJNotify* other)
{
    size_t i = Position(other);
    if (i < m_Linked.size() && m_Linked[i].Other == other)
        ++m_Linked[i].Count;
    else
        m_Linked.insert(m_Linked.begin() + static_cast<std::ptrdiff_t>(i), TLink{other, 1});
}

bool TJNotify::DropLink(TJNotify* other, bool all)
{
    size_t i = Position(other);
    if (i >= m_Linked.size() || m_Linked[i].Other != other)
        return false;
    if (all || --m_Linked[i].Count <= 0) {
        m_Linked.erase(m_Linked.begin() + static_cast<std::ptrdiff_t>(i));
        if (m_Linked.empty())
            m_Linked.shrink_to_fit();
    }
    return true;
}

void TJNotify::LinkFreeNotification(TJNotify* other)
{
    if (!other || other == this)
        return;
    AddLink(other);
    other->AddLink(this);
}

void TJNotify::UnlinkFreeNotification(TJNotify* other)
{
    if (!other || other == this)
        return;
    DropLink(other, false);
    other->DropLink(this, false);
}

void TJNotify::HandleFreed(TJNotify*) {}

void TJNotify::NotifyFreed()
{
    // From the last link to the first; a partner may unlink others while it handles the news.
    while (!m_Linked.empty()) {
        TJNotify* other = m_Linked.back().Other;
        m_Linked.pop_back();
        other->DropLink(this, true);
        other->HandleFreed(this);
    }
    m_Linked.shrink_to_fit();
}
