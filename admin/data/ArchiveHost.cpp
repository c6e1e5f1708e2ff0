#include "ArchiveHost.h"

ArchiveHost::~ArchiveHost() = default;
