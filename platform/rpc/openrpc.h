#pragma once

#include "typelibrary.h"

#include <QJsonObject>

namespace rpc {

// The extension field of the OpenRPC document that carries the type library whole.
inline constexpr char kTypeLibraryField[] = "x-type-library";

// The OpenRPC 1.3 description of the object server's methods, titled after the type
// library, which rides along whole in kTypeLibraryField.
QJsonObject openRpcDocument(const TypeLibrary &library);

} // namespace rpc
