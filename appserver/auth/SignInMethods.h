#pragma once

#include "appserver/RemoteDataModule.h"

class SignIn;

// rpc.login, rpc.renew and rpc.whoami: the system module the dispatcher
// answers them from on every path (and rpc.ping on /rpc). Their results are
// bare objects: {"token", "user", "expiresIn"} and {"user", "signInRequired",
// "expiresIn"}.
class SignInMethods : public RemoteDataModule {
public:
    explicit SignInMethods(SignIn& signIn);
};
