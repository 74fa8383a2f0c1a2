#pragma once
// What the help panel shows, as the controller's instant-help signal carries it.

namespace oru::plugin_common {

class UserInfoContainer;

// A caption and a body, both owned by whoever emitted them.
struct UserInfoContent
{
    UserInfoContainer* caption = nullptr;
    UserInfoContainer* body = nullptr;
};

} // namespace oru::plugin_common
