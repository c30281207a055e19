/*
 * Names an owner by its user number alone: 0 gives "root", 1001 gives "user 1001".
 */
#include "hostfiles/file_owner.h"

std::string OwnerText(const FileOwner& owner) {
  return owner.user == 0 ? "root" : "user " + std::to_string(owner.user);
}
