#pragma once

#include "Platform/Foundation/Coding/JSONSerialization.hpp"

#include <string>
#include <vector>

namespace HTTPClient {

// An HTTP method; its raw value is what goes on the request line.
struct HTTPMethod {
    std::string rawValue;

    static const HTTPMethod get, post, put, patch, delete_, head, options;

    friend bool operator==(const HTTPMethod&, const HTTPMethod&) = default;
};

inline const HTTPMethod HTTPMethod::get{"GET"};
inline const HTTPMethod HTTPMethod::post{"POST"};
inline const HTTPMethod HTTPMethod::put{"PUT"};
inline const HTTPMethod HTTPMethod::patch{"PATCH"};
inline const HTTPMethod HTTPMethod::delete_{"DELETE"};
inline const HTTPMethod HTTPMethod::head{"HEAD"};
inline const HTTPMethod HTTPMethod::options{"OPTIONS"};

struct HTTPHeader {
    std::string name;
    std::string value;
    friend bool operator==(const HTTPHeader&, const HTTPHeader&) = default;
};

// Header fields in the order given; a name may occur more than once.
using HTTPHeaders = std::vector<HTTPHeader>;

// Request parameters: keys to values of any JSON kind.
using Parameters = Foundation::AnyJSON::Object;

} // namespace HTTPClient
