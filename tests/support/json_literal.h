#pragma once
// A JSON object written as a literal in a test: jsonObject(R"({"id": "t1"})").

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

inline boost::json::object jsonObject(const char* text)
{
    return boost::json::parse(text).as_object();
}
