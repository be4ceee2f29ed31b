// notify.cpp - symmetric, counted free-notification links.
#include "core/notify.h"

#include <algorithm>

TJNotify::~TJNotify() { NotifyFreed(); }

bool TJNotify::IsLinkedTo(const TJNotify* other) const
{
    if (m_Many)
        return m_Many->count(const_cast<TJNotify*>(other)) != 0;
    return std::any_of(m_Few.begin(), m_Few.end(), [other](const TLink& l) { return l.Other == other; });
}

void TJNotify::AddLink(TJNotify* other)
{
    if (m_Many) {
        ++(*m_Many)[other];
        return;
    }
    for (TLink& l : m_Few) {
        if (l.Other == other) {
            ++l.Count;
            return;
        }
    }
    if (m_Few.size() < kFewLinks) {
        m_Few.push_back(TLink{other, 1});
        return;
    }
    m_Many = std::make_unique<std::unordered_map<TJNotify*, int32_t>>();
    m_Many->reserve(kFewLinks * 4);
    for (const TLink& l : m_Few)
        m_Many->emplace(l.Other, l.Count);
    m_Many->emplace(other, 1);
    std::vector<TLink>().swap(m_Few);
}

void TJNotify::DropLink(TJNotify* other, bool all)
{
    if (m_Many) {
        auto it = m_Many->find(other);
        if (it != m_Many->end() && (all || --it->second <= 0))
            m_Many->erase(it);
        return;
    }
    for (size_t i = 0; i < m_Few.size(); ++i) {
        if (m_Few[i].Other == other) {
            if (all || --m_Few[i].Count <= 0) {
                m_Few[i] = m_Few.back();
                m_Few.pop_back();
            }
            return;
        }
    }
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
    // One partner at a time; a partner may unlink others while it handles the news.
    for (;;) {
        TJNotify* other;
        if (m_Many) {
            if (m_Many->empty())
                break;
            auto it = m_Many->begin();
            other = it->first;
            m_Many->erase(it);
        } else {
            if (m_Few.empty())
                break;
            other = m_Few.back().Other;
            m_Few.pop_back();
        }
        other->DropLink(this, true);
        other->HandleFreed(this);
    }
    m_Many.reset();
    std::vector<TLink>().swap(m_Few);
}
