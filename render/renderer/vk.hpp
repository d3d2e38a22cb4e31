#pragma once
// The one way this library includes Vulkan: prototypes are off so that every
// entry point comes from our own dispatch table (setup/loader.hpp), never from
// a link-time dependency on the loader.

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>
