/*
 * Looks up the company's store by the one alias kStoreAlias.
 */
#include "store.h"

#include "platform/db/database.h"

namespace company {

db::Database &store()
{
    return db::Database::forAlias(kStoreAlias);
}

} // namespace company
