#pragma once

#include "foundation/pathhelpers.h"

#include <QString>

// The output folder of a first start: the user's desktop folder (GetDesktopFolder) where it exists. Many
// Linux set-ups have none; there the pictures folder, else the home folder, stands in for it, so that a
// first conversion with the default settings finds its folder. Ends in one separator; throws StepFailure
// as GetDesktopFolder does when no desktop folder is known and nothing stands in.
QString DesktopFolderOrStandIn(PathStyle style = PathStyle::native());
