#pragma once
// A JSON object held once and shared by whoever reads it: a card's payload can be megabytes, and
// the message, its views and their lazily built rows all read the same one instead of copying it.
// It reads like a `const boost::json::object&`; the first write to a shared one copies it first,
// so no reader ever sees it change under it.

#include <boost/json/object.hpp>

#include <memory>

class SharedObject {
public:
    SharedObject() : m_object(empty()) {}
    SharedObject(boost::json::object object) : m_object(std::make_shared<boost::json::object>(std::move(object))) {}

    operator const boost::json::object&() const { return *m_object; }
    const boost::json::object& get() const { return *m_object; }
    const boost::json::object* operator->() const { return m_object.get(); }
    // Keeps the object alive for as long as something made from it (a lazy row list) needs it.
    std::shared_ptr<const boost::json::object> owner() const { return m_object; }

    boost::json::value& operator[](boost::json::string_view key) { return edit()[key]; }
    boost::json::object& edit()
    {
        if (m_object.use_count() != 1)
            m_object = std::make_shared<boost::json::object>(*m_object);
        return *m_object;
    }

    friend bool operator==(const SharedObject& a, const SharedObject& b)
    {
        return a.m_object == b.m_object || *a.m_object == *b.m_object;
    }

private:
    static std::shared_ptr<boost::json::object> empty() { return std::make_shared<boost::json::object>(); }
    std::shared_ptr<boost::json::object> m_object;
};
