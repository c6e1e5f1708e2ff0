#pragma once

// The five process-wide host services the framework reads. FrameworkHost
// sets them; nothing else writes them.

namespace velmor {

class TVelmorDMConnector;
class TMainDM;
class TMainMDIForm;
class TUserSettingsForm;
class TObjBufferForm;
class TAssociativeArrayList;

extern TVelmorDMConnector* VelmorDMConnector;
extern TMainDM* MainDM;
extern TMainMDIForm* MainMDIForm;
extern TUserSettingsForm* UserSettingsForm;
extern TObjBufferForm* ObjBufferForm;

// The objects buffer's StoredObjects; none without a host.
const TAssociativeArrayList* StoredObjectsOfBuffer();

} // namespace velmor
