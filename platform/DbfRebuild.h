// The rewrite beside a table under the name the import dialogs still know it by.
#pragma once

#include "DbfRewrite.h"

using TLibraryRebuild = TTableRewrite;
