#include "appserver/auth/SignInMethods.h"

#include "appserver/WorkerDatabase.h"
#include "appserver/auth/Caller.h"
#include "appserver/auth/SignIn.h"

SignInMethods::SignInMethods(SignIn& signIn) : RemoteDataModule(kSystemModule) {
    addMethod({"rpc.login",
               {{"name", ArgKind::String}, {"password", ArgKind::String}},
               [&signIn](std::vector<QVariant>& args, WorkerDatabase& db, size_t) {
                   return MethodResult::bareResult(
                       signIn.login(args[0].toString(), args[1].toString(), db.caller(), db));
               }});
    addMethod({"rpc.renew", {}, [&signIn](std::vector<QVariant>&, WorkerDatabase& db, size_t) {
                   return MethodResult::bareResult(signIn.renew(db.caller()));
               }});
    addMethod({"rpc.whoami", {}, [&signIn](std::vector<QVariant>&, WorkerDatabase& db, size_t) {
                   return MethodResult::bareResult(signIn.whoami(db.caller()));
               }});
}
