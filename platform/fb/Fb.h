#pragma once

// The database layer in one include.
#include "Blob.h"
#include "ClientLibrary.h"
#include "Database.h"
#include "Error.h"
#include "Events.h"
#include "Params.h"
#include "Query.h"
#include "Services.h"
#include "SqlScript.h"
#include "Transaction.h"
#include "UserText.h"
#include "Value.h"
