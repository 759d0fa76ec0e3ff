#include "Tirvana_TLB.h"

namespace Tirvana_TLB {

const rpc::TypeLibrary &library()
{
    static const rpc::TypeLibrary lib = rpc::TypeLibrary::fromResource(
        QStringLiteral(":/Tirvana/Tirvana_tlb.json"), QStringLiteral("Tseyahat"));
    return lib;
}

} // namespace Tirvana_TLB
