#pragma once
// How often each category became the active one, kept in the order of first use: the counts are
// stored in that order, and pinning breaks equal counts by it.

#include <QString>
#include <QtGlobal>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

class CategoryUse {
public:
    using Entry = std::pair<QString, qint64>;

    CategoryUse() = default;
    CategoryUse(std::initializer_list<Entry> entries)
    {
        for (const auto& [id, count] : entries)
            (*this)[id] = count;
    }

    // The count of the id; a new id starts at 0, after every id counted before it.
    qint64& operator[](const QString& id)
    {
        for (auto& entry : m_entries)
            if (entry.first == id)
                return entry.second;
        return m_entries.emplace_back(id, 0).second;
    }
    qint64 at(const QString& id) const
    {
        for (const auto& entry : m_entries)
            if (entry.first == id)
                return entry.second;
        throw std::out_of_range("no such category");
    }
    bool contains(const QString& id) const
    {
        for (const auto& entry : m_entries)
            if (entry.first == id)
                return true;
        return false;
    }
    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    void clear() { m_entries.clear(); }
    std::vector<Entry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<Entry>::const_iterator end() const { return m_entries.end(); }

private:
    std::vector<Entry> m_entries;  // a panel has a few dozen categories: a list is all it needs
};
