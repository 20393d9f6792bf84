// The shop's register, opened from one URL: its offers (offers.h), its
// managers (managers.h) and its mail queue (mail_queue.h) over one database
// (database.h).
//
// URL forms:
//   sqlite:PATH                       a file, created when missing (its folder must exist);
//                                     the embedded default, for one machine
//   postgresql://USER:PASSWORD@HOST:PORT/DATABASE?PARAMETERS
//   postgres://…                      libpq's URLs, for several service processes on one or
//                                     more machines; e.g. postgresql:///markcalc?host=/run/postgresql
// A URL that is neither is BadInput; a database that cannot be reached,
// used, or is newer than this program, Unavailable.
#pragma once

#include <memory>
#include <string_view>

#include "problem/problem.h"
#include "register/database.h"
#include "register/mail_queue.h"
#include "register/managers.h"
#include "register/offers.h"
#include "register/secrets.h"

namespace markcalc::offer_register {

struct RegisterOptions {
  OpenOptions database{};
  PasswordCost passwordCost = InteractivePasswordCost();
};

struct Register {
  std::shared_ptr<Database> database;
  OfferRegister offers;
  ManagerAccounts managers;
  MailQueue mail;
};

Result<Register> OpenRegister(std::string_view url, const RegisterOptions& options);
Result<Register> OpenRegister(std::string_view url);

}  // namespace markcalc::offer_register
