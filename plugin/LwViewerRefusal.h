#pragma once
// A request that the viewer answered and refused in its "ReturnCode" (a
// window or entry it does not have, an image block it cannot attach, a disk
// it cannot write): the request reached the viewer and changed nothing there,
// unlike one whose reply was lost or never came.

#include "core/LwError.h"

#include <string>
#include <utility>

class LwViewerRefusal : public LwError
{
public:
    explicit LwViewerRefusal(std::string message) : LwError(std::move(message)) {}
};

// Whether a "ReturnCode" text says success: "ok" in any letter case, or an
// empty text, which says no more than an absent one.
bool LwIsViewerSuccessCode(const std::string& code);
