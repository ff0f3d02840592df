/*
 * Carries the engine's callbacks into Java through JNI. A callback first builds an Upcall, which
 * attaches the thread, opens a local frame and checks that Java can be called; the arguments are
 * then converted and passed, with the Java object in front, to a static method of the wrapper
 * class. SwigModuleInit has to fill the ids of those static methods, and swig_connect_director has
 * to bind the Java object and note what it overrides, before a callback can get through. A Java
 * exception is left pending, and further upcalls on that thread do nothing until it is cleared.
 */
#include "parlon/client/portable/protocol/processor_callback_director.h"

#include <string>

#include "parlon/client/portable/protocol/jni_conversions.h"

using parlon_client::jni::NewDataArray;
using parlon_client::jni::NewJavaString;
using parlon_client::jni::NewMessageArray;

namespace {

// A macro rather than a constant, so that the compiler can join it with neighbouring literals into
// the descriptors below.
#define PARLON_CALLBACK_CLASS \
  "com/velmor/parlon/client/portable/protocol/ProcessorCallback"
#define PARLON_CALLBACK_ARG "L" PARLON_CALLBACK_CLASS ";"

// Name and descriptor of each Java method, and the descriptor of its static
// upcall method in parlon_wrapperJNI, in ProcessorCallbackMethod order.
struct JavaMethod {
  // Looked up as it stands in the callback class, and with a prefix in the wrapper class.
  const char* name;
  const char* descriptor;
  const char* upcall_descriptor;
};

// Callbacks index this table by enum value, so a row out of step would send one callback to
// another's Java method. In the upcall descriptors messages travel as byte arrays ([B), while the
// overridable methods take the message classes.
const JavaMethod kJavaMethods[kProcessorCallbackMethodCount] = {
    {"performClientOperation",
     "(Ljava/lang/String;ILcom/velmor/parlon/api/proto/"
     "ParlonClientOp$ClientOp;[B)V",
     "(" PARLON_CALLBACK_ARG "Ljava/lang/String;I[B[B)V"},
    {"sendToParlonServer",
     "(Lcom/velmor/parlon/api/proto/ParlonConversation$ConversationDelta;)V",
     "(" PARLON_CALLBACK_ARG "[B)V"},
    {"logError", "(Ljava/lang/String;)V",
     "(" PARLON_CALLBACK_ARG "Ljava/lang/String;)V"},
    {"logDebug", "(Ljava/lang/String;Ljava/lang/String;)V",
     "(" PARLON_CALLBACK_ARG "Ljava/lang/String;Ljava/lang/String;)V"},
    {"onDeltaProcessed", "(Ljava/lang/String;)V",
     "(" PARLON_CALLBACK_ARG "Ljava/lang/String;)V"},
    {"onDeltaReceived", "(Ljava/lang/String;)V",
     "(" PARLON_CALLBACK_ARG "Ljava/lang/String;)V"},
    {"isInitialized", "()Z", "(" PARLON_CALLBACK_ARG ")Z"},
    {"initialize", "(Ljava/lang/String;)V",
     "(" PARLON_CALLBACK_ARG "Ljava/lang/String;)V"},
    {"run", "(Ljava/lang/String;Ljava/lang/String;)V",
     "(" PARLON_CALLBACK_ARG "Ljava/lang/String;Ljava/lang/String;)V"},
    {"tearDown", "()V", "(" PARLON_CALLBACK_ARG ")V"},
    {"hasContentStore", "()Z", "(" PARLON_CALLBACK_ARG ")Z"},
    {"readContent", "(Ljava/lang/String;)V",
     "(" PARLON_CALLBACK_ARG "Ljava/lang/String;)V"},
    {"writeContent", "(Ljava/lang/String;[B)V",
     "(" PARLON_CALLBACK_ARG "Ljava/lang/String;[B)V"},
};

// Process-wide: the class parlon_wrapperJNI and its upcall methods (set by
// the module's initialisation), and the Java callback class and its method
// ids (filled on the first connection and kept).
struct JavaCaches {
  // A global reference, because a local one would die when the initialising native call returns.
  jclass wrapper_class = nullptr;
  // A null entry means the id was not found or not yet looked up, and its upcall then stays
  // unready.
  jmethodID upcalls[kProcessorCallbackMethodCount] = {};
  jclass callback_class = nullptr;
  // Used for comparison with a subclass's ids, not for calling.
  jmethodID callback_methods[kProcessorCallbackMethodCount] = {};
};

JavaCaches java_caches;

// One upcall: a JNIEnv for the thread and a local frame of 16 references
// for the call's arguments. `ready()` tells whether Java is to be called:
// no exception pending, the method overridden and the Java object alive.
class Upcall {
 public:
  // Every early return leaves method_ null. It is set last, so ready() implies an environment, a
  // pushed frame and a live object.
  Upcall(const SwigDirector_ProcessorCallback* director,
         ProcessorCallbackMethod method)
      : env_wrapper_(director) {
    JNIEnv* jenv = env();
    // A Java exception left by an earlier upcall stays for the application
    // to see; no JNI call may be made with it pending.
    if (jenv == nullptr || jenv->ExceptionCheck()) return;
    // On failure no frame exists, so frame_pushed_ stays false and the destructor does not pop a
    // frame belonging to someone else.
    if (jenv->PushLocalFrame(16) != 0) return;
    frame_pushed_ = true;
    // Without an override Java is not entered: a void callback does nothing and a bool one answers
    // false.
    if (!director->swig_overrides(method)) return;
    if (java_caches.upcalls[method] == nullptr) return;
    // This is a new local reference, which keeps the object alive during the call. It is null when
    // the stored reference is weak and the object has been collected.
    self_ = director->swig_get_self(jenv);
    if (self_ == nullptr || jenv->IsSameObject(self_, nullptr)) {
      self_ = nullptr;
      parlon_client::jni::ThrowJavaException(
          jenv, parlon_client::jni::kJavaNullPointerException,
          "null upcall object");
      return;
    }
    method_ = java_caches.upcalls[method];
  }
  // A copy would pop the same local frame twice.
  Upcall(const Upcall&) = delete;
  Upcall& operator=(const Upcall&) = delete;
  ~Upcall() {
    // Frees the references made since the constructor, including the converted arguments, so
    // callers delete none of them. PopLocalFrame is allowed with an exception pending, and the
    // thread is still attached because env_wrapper_ is destroyed after this body.
    if (frame_pushed_) env()->PopLocalFrame(nullptr);
  }

  bool ready() const { return method_ != nullptr; }
  JNIEnv* env() const { return env_wrapper_.getJNIEnv(); }

  // The arguments go through C varargs unchecked, so their types and order must match the upcall
  // descriptor exactly.
  template <typename... Args>
  void CallVoid(Args... args) {
    env()->CallStaticVoidMethod(java_caches.wrapper_class, method_, self_,
                                args...);
    Finish();
  }

  // False when the Java method threw.
  bool CallBool() {
    // The value means nothing if Java threw, so Finish() is consulted before it.
    jboolean result = env()->CallStaticBooleanMethod(java_caches.wrapper_class,
                                                     method_, self_);
    return Finish() && result == JNI_TRUE;
  }

 private:
  // Ends the single call an Upcall is good for: self_ is null afterwards although ready() still
  // says true. After an exception self_ is left to the frame's pop.
  bool Finish() {
    if (env()->ExceptionCheck()) return false;
    env()->DeleteLocalRef(self_);
    self_ = nullptr;
    return true;
  }

  // Declared first so that it is built before the constructor body needs it and destroyed last,
  // after the frame is popped.
  Swig::Director::JNIEnvWrapper env_wrapper_;
  bool frame_pushed_ = false;
  jobject self_ = nullptr;
  jmethodID method_ = nullptr;
};

}  // namespace

namespace Swig {

// The first object wins: a holder that already has one refuses and returns false. The reference is
// strong only for mem_own true with weak_global false; mem_own false makes it weak whatever
// weak_global says.
bool JObjectWrapper::set(JNIEnv* jenv, jobject jobj, bool mem_own,
                         bool weak_global) {
  if (jthis_ != nullptr) return false;
  weak_global_ = weak_global || !mem_own;
  // A null object still returns true but leaves the holder empty, so a later set() can succeed.
  if (jobj != nullptr) {
    jthis_ =
        weak_global_ ? jenv->NewWeakGlobalRef(jobj) : jenv->NewGlobalRef(jobj);
  }
  return true;
}

// The caller owns the local reference. Null means an empty holder or a weakly held object that has
// been collected.
jobject JObjectWrapper::get(JNIEnv* jenv) const {
  return jthis_ != nullptr ? jenv->NewLocalRef(jthis_) : nullptr;
}

// Weak and strong references need different delete calls, which is why the kind is remembered. The
// holder ends up empty, so a second release does nothing.
void JObjectWrapper::release(JNIEnv* jenv) {
  if (jthis_ != nullptr) {
    if (weak_global_) {
      jenv->DeleteWeakGlobalRef(static_cast<jweak>(jthis_));
    } else {
      jenv->DeleteGlobalRef(jthis_);
    }
  }
  jthis_ = nullptr;
  weak_global_ = true;
}

// True turns a strong reference weak, so the collector may reclaim the Java object; false turns a
// weak one strong, so the native side keeps it alive. Asking for the present kind changes nothing.
// The old reference is deleted before the new one is made, so the caller's jself must keep the
// object reachable in between.
void JObjectWrapper::java_change_ownership(JNIEnv* jenv, jobject jself,
                                           bool take_or_release) {
  if (take_or_release) {
    if (!weak_global_) {
      if (jthis_ != nullptr) jenv->DeleteGlobalRef(jthis_);
      jthis_ = jenv->NewWeakGlobalRef(jself);
      weak_global_ = true;
    }
  } else if (weak_global_) {
    if (jthis_ != nullptr)
      jenv->DeleteWeakGlobalRef(static_cast<jweak>(jthis_));
    jthis_ = jenv->NewGlobalRef(jself);
    weak_global_ = false;
  }
}

// Keeps the VM rather than jenv, because a JNIEnv is valid on its own thread only and callbacks
// may arrive on another.
Director::Director(JNIEnv* jenv) {
  jenv->GetJavaVM(&swig_jvm_);
}

Director::~Director() {
  JNIEnvWrapper env_wrapper(this);
  if (env_wrapper.getJNIEnv() != nullptr) {
    swig_self_.release(env_wrapper.getJNIEnv());
  }
}

// Calls the named no-argument method on the Java object, if it still exists. With an exception
// already pending it does nothing, since the lookups below are not allowed then.
void Director::swig_disconnect_director_self(const char* disconn_method) {
  JNIEnvWrapper env_wrapper(this);
  JNIEnv* jenv = env_wrapper.getJNIEnv();
  if (jenv == nullptr || jenv->ExceptionCheck()) return;
  jobject jobj = swig_self_.get(jenv);
  if (jobj != nullptr && !jenv->IsSameObject(jobj, nullptr)) {
    jclass jcls = jenv->GetObjectClass(jobj);
    jmethodID disconnect = jenv->GetMethodID(jcls, disconn_method, "()V");
    if (disconnect != nullptr) {
      jenv->CallVoidMethod(jobj, disconnect);
    } else {
      jenv->ExceptionClear();  // a class without the method: nothing to call
    }
    jenv->DeleteLocalRef(jcls);
  }
  if (jobj != nullptr) jenv->DeleteLocalRef(jobj);
}

// The status is read before attaching, because afterwards a thread attached here looks like one
// that was attached all along.
Director::JNIEnvWrapper::JNIEnvWrapper(const Director* director)
    : director_(director) {
  void* env = nullptr;
  env_status_ = director_->swig_jvm_->GetEnv(&env, JNI_VERSION_1_2);
  void* attached = nullptr;
  // On a thread that is already attached this merely returns its existing environment. If
  // attaching fails, jenv_ is not assigned here and users test it for null.
  if (director_->swig_jvm_->AttachCurrentThread(&attached, nullptr) == JNI_OK) {
    jenv_ = static_cast<JNIEnv*>(attached);
  }
}

Director::JNIEnvWrapper::~JNIEnvWrapper() {
  // Detaches only a thread that was detached at construction. A Java thread stays attached, and
  // with nested wrappers the inner one finds the thread attached and leaves detaching to the outer
  // one.
  if (env_status_ == JNI_EDETACHED) director_->swig_jvm_->DetachCurrentThread();
}

}  // namespace Swig

SwigDirector_ProcessorCallback::SwigDirector_ProcessorCallback(JNIEnv* jenv)
    : Swig::Director(jenv) {}

SwigDirector_ProcessorCallback::~SwigDirector_ProcessorCallback() {
  // Must happen here, before the base destructor releases the reference through which the Java
  // object is reached.
  swig_disconnect_director_self("swigDirectorDisconnect");
}

void SwigDirector_ProcessorCallback::PerformClientOperation(
    const std::string& conversation_key, int interaction_id,
    const parlon::api::ClientOp& client_op, const char* data,
    unsigned size) const {
  // Built before the conversions, which need its environment and whose references belong in its
  // frame. A conversion that yields null ends the callback without calling Java.
  Upcall upcall(this, kPerformClientOperation);
  if (!upcall.ready()) return;
  jstring jkey = NewJavaString(upcall.env(), conversation_key);
  if (jkey == nullptr) return;
  jbyteArray jop = NewMessageArray(upcall.env(), client_op);
  if (jop == nullptr) return;
  jbyteArray jdata = NewDataArray(upcall.env(), data, size);
  if (jdata == nullptr) return;
  // The size is not passed on, since a Java array knows its own length. The cast gives the varargs
  // call the exact type that "I" in the descriptor stands for.
  upcall.CallVoid(jkey, static_cast<jint>(interaction_id), jop, jdata);
}

void SwigDirector_ProcessorCallback::SendToParlonServer(
    const parlon::api::ConversationDelta& delta) const {
  Upcall upcall(this, kSendToParlonServer);
  if (!upcall.ready()) return;
  jbyteArray jdelta = NewMessageArray(upcall.env(), delta);
  if (jdelta == nullptr) return;
  upcall.CallVoid(jdelta);
}

namespace {

// The upcalls that take one or two strings.
void StringUpcall(const SwigDirector_ProcessorCallback* director,
                  ProcessorCallbackMethod method, const std::string& text) {
  Upcall upcall(director, method);
  if (!upcall.ready()) return;
  jstring jtext = NewJavaString(upcall.env(), text);
  if (jtext == nullptr) return;
  upcall.CallVoid(jtext);
}

void TwoStringUpcall(const SwigDirector_ProcessorCallback* director,
                     ProcessorCallbackMethod method, const std::string& first,
                     const std::string& second) {
  Upcall upcall(director, method);
  if (!upcall.ready()) return;
  jstring jfirst = NewJavaString(upcall.env(), first);
  if (jfirst == nullptr) return;
  jstring jsecond = NewJavaString(upcall.env(), second);
  if (jsecond == nullptr) return;
  upcall.CallVoid(jfirst, jsecond);
}

// False can also mean that the method is not overridden, that an exception was pending or that
// Java threw; the caller cannot tell these from a plain no.
bool BoolUpcall(const SwigDirector_ProcessorCallback* director,
                ProcessorCallbackMethod method) {
  Upcall upcall(director, method);
  return upcall.ready() && upcall.CallBool();
}

}  // namespace

void SwigDirector_ProcessorCallback::LogError(const std::string& text) const {
  StringUpcall(this, kLogError, text);
}

void SwigDirector_ProcessorCallback::LogDebug(const std::string& tag,
                                              const std::string& text) const {
  TwoStringUpcall(this, kLogDebug, tag, text);
}

void SwigDirector_ProcessorCallback::OnDeltaProcessed(
    const std::string& event_id) const {
  StringUpcall(this, kOnDeltaProcessed, event_id);
}

void SwigDirector_ProcessorCallback::OnDeltaReceived(
    const std::string& event_id) const {
  StringUpcall(this, kOnDeltaReceived, event_id);
}

bool SwigDirector_ProcessorCallback::IsInitialized() const {
  return BoolUpcall(this, kIsInitialized);
}

void SwigDirector_ProcessorCallback::Initialize(
    const std::string& script) const {
  StringUpcall(this, kInitialize, script);
}

void SwigDirector_ProcessorCallback::Run(const std::string& execution_id,
                                         const std::string& script) const {
  TwoStringUpcall(this, kRun, execution_id, script);
}

void SwigDirector_ProcessorCallback::TearDown() const {
  Upcall upcall(this, kTearDown);
  if (upcall.ready()) upcall.CallVoid();
}

bool SwigDirector_ProcessorCallback::HasContentStore() const {
  return BoolUpcall(this, kHasContentStore);
}

void SwigDirector_ProcessorCallback::ReadContent(const std::string& key) const {
  StringUpcall(this, kReadContent, key);
}

void SwigDirector_ProcessorCallback::WriteContent(const std::string& key,
                                                  const char* data,
                                                  unsigned size) const {
  Upcall upcall(this, kWriteContent);
  if (!upcall.ready()) return;
  jstring jkey = NewJavaString(upcall.env(), key);
  if (jkey == nullptr) return;
  jbyteArray jdata = NewDataArray(upcall.env(), data, size);
  if (jdata == nullptr) return;
  upcall.CallVoid(jkey, jdata);
}

// Binds the Java object and works out which methods its class jcls overrides. A director already
// bound returns at once and keeps its flags.
void SwigDirector_ProcessorCallback::swig_connect_director(JNIEnv* jenv,
                                                           jobject jself,
                                                           jclass jcls,
                                                           bool swig_mem_own,
                                                           bool weak_global) {
  if (!swig_set_self(jenv, jself, swig_mem_own, weak_global)) return;
  if (java_caches.callback_class == nullptr) {
    jclass found = jenv->FindClass(PARLON_CALLBACK_CLASS);
    if (found == nullptr) return;
    // Kept for the life of the process, so later connections skip the class lookup.
    java_caches.callback_class = static_cast<jclass>(jenv->NewGlobalRef(found));
    jenv->DeleteLocalRef(found);
    if (java_caches.callback_class == nullptr) return;
  }
  // An object of the base class itself overrides nothing, so its flags become false without
  // further lookups.
  bool derived = !jenv->IsSameObject(java_caches.callback_class, jcls);
  for (int i = 0; i < kProcessorCallbackMethodCount; ++i) {
    jmethodID& base = java_caches.callback_methods[i];
    if (base == nullptr) {
      base = jenv->GetMethodID(java_caches.callback_class, kJavaMethods[i].name,
                               kJavaMethods[i].descriptor);
      // The Java lookup error stays pending for the caller. The entry remains null, so a later
      // connection tries it again.
      if (base == nullptr) return;
    }
    swig_override_[i] = false;
    if (derived) {
      // GetMethodID also searches superclasses, so an inherited method gives the base's id and an
      // overridden one a different id. For a class overriding just run(), the flag for run becomes
      // true and the others stay false.
      jmethodID own = jenv->GetMethodID(jcls, kJavaMethods[i].name,
                                        kJavaMethods[i].descriptor);
      swig_override_[i] = own != base;
      // A failed lookup leaves an exception pending, which would forbid the JNI calls of the next
      // round.
      jenv->ExceptionClear();
    }
  }
}

void SwigModuleInit(JNIEnv* jenv, jclass jcls) {
  // Made before the old reference is dropped, so a failure here leaves the earlier class and its
  // ids in use.
  jclass global = static_cast<jclass>(jenv->NewGlobalRef(jcls));
  if (global == nullptr) return;
  if (java_caches.wrapper_class != nullptr) {
    jenv->DeleteGlobalRef(java_caches.wrapper_class);
  }
  java_caches.wrapper_class = global;
  std::string prefix = "SwigDirector_ProcessorCallback_";
  // Cleared in a pass of its own because the lookups below can stop halfway; ids from an earlier
  // class must not remain beside the new wrapper_class.
  for (int i = 0; i < kProcessorCallbackMethodCount; ++i) {
    java_caches.upcalls[i] = nullptr;
  }
  for (int i = 0; i < kProcessorCallbackMethodCount; ++i) {
    // The row named "run", for example, is looked up as SwigDirector_ProcessorCallback_run.
    java_caches.upcalls[i] =
        jenv->GetStaticMethodID(jcls, (prefix + kJavaMethods[i].name).c_str(),
                                kJavaMethods[i].upcall_descriptor);
    // The lookup error stays pending, and the remaining entries stay null, which keeps their
    // upcalls unready.
    if (java_caches.upcalls[i] == nullptr) return;
  }
}
