#pragma once

#include "platform/rpc/typelibrary.h"

#include <QString>

// The identifiers of the type library, and the library itself, embedded in the program.
namespace Tirvana_TLB {

inline const QString LIBID_Tirvana = QStringLiteral("{C45398E5-4FA8-11D4-B4A9-C001089E9847}");
inline const QString IID_Iseyahat = QStringLiteral("{C45398E6-4FA8-11D4-B4A9-C001089E9847}");
inline const QString CLASS_seyahat = QStringLiteral("{C45398E8-4FA8-11D4-B4A9-C001089E9847}");

// Read from the program's resources; the object server takes names and DISPIDs from it.
const rpc::TypeLibrary &library();

} // namespace Tirvana_TLB
