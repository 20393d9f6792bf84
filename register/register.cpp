#include "register/register.h"

namespace markcalc::offer_register {

Result<Register> OpenRegister(std::string_view url) { return OpenRegister(url, RegisterOptions()); }

Result<Register> OpenRegister(std::string_view url, const RegisterOptions& options) {
  Result<std::shared_ptr<Database>> database = Database::Open(url, options.database);
  if (!database) {
    return std::move(database).error();
  }
  return Register{*database, OfferRegister(*database), ManagerAccounts(*database, options.passwordCost),
                  MailQueue(*database)};
}

}  // namespace markcalc::offer_register
