// The callback director: a `ProcessorCallback` whose operations call the
// methods of a Java `ProcessorCallback` object, through the static upcall
// methods of the Java class `parlon_wrapperJNI`. Only the methods that the
// object's class overrides are called; the others keep the default bodies.
//
// An upcall that finds a Java exception pending (thrown by an earlier upcall
// of the same application call) returns at once, so the exception reaches
// the application unchanged when its call returns. The bridge takes no lock:
// the application connects and calls from one thread at a time.
#ifndef PARLON_CLIENT_PORTABLE_PROTOCOL_PROCESSOR_CALLBACK_DIRECTOR_H_
#define PARLON_CLIENT_PORTABLE_PROTOCOL_PROCESSOR_CALLBACK_DIRECTOR_H_

#include <jni.h>

#include <string>

#include "parlon/client/portable/protocol/processor_callback.h"

namespace Swig {

// The director's reference to its Java object: null until set, then a weak
// or a strong global reference.
class JObjectWrapper {
 public:
  JObjectWrapper() = default;
  JObjectWrapper(const JObjectWrapper&) = delete;
  JObjectWrapper& operator=(const JObjectWrapper&) = delete;

  // Holds `jobj` once: false (and nothing changes) when a reference is held
  // already. Weak when `weak_global` or not `mem_own`.
  bool set(JNIEnv* jenv, jobject jobj, bool mem_own, bool weak_global);
  // A new local reference to the object (null once a weak one is collected).
  jobject get(JNIEnv* jenv) const;
  // Deletes the held reference.
  void release(JNIEnv* jenv);
  // `take_or_release` true: the held reference becomes weak (Java owns the
  // native object); false: strong (the native side owns it).
  void java_change_ownership(JNIEnv* jenv, jobject jself, bool take_or_release);

 private:
  jobject jthis_ = nullptr;
  bool weak_global_ = true;
};

class Director {
 public:
  Director(const Director&) = delete;
  Director& operator=(const Director&) = delete;

  bool swig_set_self(JNIEnv* jenv, jobject jself, bool mem_own,
                     bool weak_global) {
    return swig_self_.set(jenv, jself, mem_own, weak_global);
  }
  jobject swig_get_self(JNIEnv* jenv) const { return swig_self_.get(jenv); }
  void swig_java_change_ownership(JNIEnv* jenv, jobject jself,
                                  bool take_or_release) {
    swig_self_.java_change_ownership(jenv, jself, take_or_release);
  }

  // A JNIEnv for the calling thread, attached for the wrapper's lifetime
  // and detached again when it was not attached before.
  class JNIEnvWrapper {
   public:
    explicit JNIEnvWrapper(const Director* director);
    JNIEnvWrapper(const JNIEnvWrapper&) = delete;
    JNIEnvWrapper& operator=(const JNIEnvWrapper&) = delete;
    ~JNIEnvWrapper();
    JNIEnv* getJNIEnv() const { return jenv_; }

   private:
    const Director* director_;
    JNIEnv* jenv_ = nullptr;
    int env_status_;
  };

 protected:
  explicit Director(JNIEnv* jenv);
  virtual ~Director();
  // Calls the Java object's method `disconn_method` "()V" when the object is
  // still reachable and its class has that method.
  void swig_disconnect_director_self(const char* disconn_method);

  JavaVM* swig_jvm_ = nullptr;
  JObjectWrapper swig_self_;
};

}  // namespace Swig

// The 13 Java methods the director may call, in the callback's slot order.
enum ProcessorCallbackMethod {
  kPerformClientOperation,
  kSendToParlonServer,
  kLogError,
  kLogDebug,
  kOnDeltaProcessed,
  kOnDeltaReceived,
  kIsInitialized,
  kInitialize,
  kRun,
  kTearDown,
  kHasContentStore,
  kReadContent,
  kWriteContent,
  kProcessorCallbackMethodCount,
};

class SwigDirector_ProcessorCallback : public parlon_client::ProcessorCallback,
                                       public Swig::Director {
 public:
  // Not yet connected: every override flag false.
  explicit SwigDirector_ProcessorCallback(JNIEnv* jenv);
  ~SwigDirector_ProcessorCallback() override;

  void PerformClientOperation(const std::string& conversation_key,
                              int interaction_id,
                              const parlon::api::ClientOp& client_op,
                              const char* data, unsigned size) const override;
  void SendToParlonServer(
      const parlon::api::ConversationDelta& delta) const override;
  void LogError(const std::string& text) const override;
  void LogDebug(const std::string& tag, const std::string& text) const override;
  void OnDeltaProcessed(const std::string& event_id) const override;
  void OnDeltaReceived(const std::string& event_id) const override;
  bool IsInitialized() const override;
  void Initialize(const std::string& script) const override;
  void Run(const std::string& execution_id,
           const std::string& script) const override;
  void TearDown() const override;
  bool HasContentStore() const override;
  void ReadContent(const std::string& key) const override;
  void WriteContent(const std::string& key, const char* data,
                    unsigned size) const override;

  // Connects to Java object `jself` of class `jcls` (once): holds the
  // reference and sets the override flag of each method that the class
  // overrides.
  void swig_connect_director(JNIEnv* jenv, jobject jself, jclass jcls,
                             bool swig_mem_own, bool weak_global);
  bool swig_overrides(int n) const { return swig_override_[n]; }

 private:
  bool swig_override_[kProcessorCallbackMethodCount] = {};
};

// Resolves the static upcall methods of class `jcls` (parlon_wrapperJNI)
// and keeps a global reference to it.
void SwigModuleInit(JNIEnv* jenv, jclass jcls);

#endif  // PARLON_CLIENT_PORTABLE_PROTOCOL_PROCESSOR_CALLBACK_DIRECTOR_H_
