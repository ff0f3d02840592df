// The JNI functions of the Java class parlon_wrapperJNI: the native side of
// the Java proxies Processor and ProcessorCallback. Native objects cross as
// a long holding their pointer, followed by the Java proxy (unused);
// messages cross as byte arrays of their serialisation, parsed into fresh
// messages on arrival. Every argument is converted, in order, before the
// engine is called; the first that fails leaves its Java exception pending
// and the function returns without reaching the engine.

#include <jni.h>

#include <cstdint>
#include <memory>
#include <string>

#include "parlon/api/client_op.pb.h"
#include "parlon/api/conversation.pb.h"
#include "parlon/api/protobuf.pb.h"
#include "parlon/client/portable/protocol/jni_conversions.h"
#include "parlon/client/portable/protocol/processor.h"
#include "parlon/client/portable/protocol/processor_callback.h"
#include "parlon/client/portable/protocol/processor_callback_director.h"

using parlon_client::Processor;
using parlon_client::ProcessorCallback;
using parlon_client::jni::ByteArrayElements;
using parlon_client::jni::kJavaNullPointerException;
using parlon_client::jni::NewMessageArray;
using parlon_client::jni::ParseMessageArray;
using parlon_client::jni::ReadJavaString;
using parlon_client::jni::ThrowJavaException;

// Declares one native method of the class, with the return type written after the parameters as
// ->type. The name must already be in JNI's escaped form, where _1 stands for an underscore:
// new_1Processor_1_1SWIG_10 is the Java method new_Processor__SWIG_0. A misspelt name still
// compiles; the mistake shows when Java calls the method and gets an UnsatisfiedLinkError.
#define PARLON_JNI(name) \
  JNIEXPORT auto JNICALL \
      Java_com_velmor_parlon_client_portable_protocol_parlon_1wrapperJNI_##name

namespace {

// Undoes ToHandle without a check: T must be the type the pointer had when ToHandle turned it into
// void*, since no address is adjusted here. A handle of 0 gives a null pointer.
template <typename T>
T* FromHandle(jlong handle) {
  return reinterpret_cast<T*>(static_cast<intptr_t>(handle));
}

// Takes void*, so the caller's static pointer type is lost here and FromHandle has to name it
// again. A jlong has 64 bits even where a pointer has 32, hence the step through intptr_t in both
// directions.
jlong ToHandle(void* object) {
  return static_cast<jlong>(reinterpret_cast<intptr_t>(object));
}

// The object a proxy stands for; a handle of 0 (a proxy used after its
// delete) raises NullPointerException.
template <typename T>
T* ProxyObject(JNIEnv* jenv, jlong handle, const char* what) {
  T* object = FromHandle<T>(handle);
  if (object == nullptr) {
    // Raising does not leave this function: the exception stays pending in the JVM while the C++
    // code runs on, so the null result below is the caller's signal to return at once.
    ThrowJavaException(jenv, kJavaNullPointerException, what);
  }
  return object;
}

Processor* ProcessorOf(JNIEnv* jenv, jlong handle) {
  return ProxyObject<Processor>(jenv, handle,
                                "parlon_client::Processor is null");
}

ProcessorCallback* CallbackSelf(JNIEnv* jenv, jlong handle) {
  return ProxyObject<ProcessorCallback>(
      jenv, handle, "parlon_client::ProcessorCallback is null");
}

// The callback argument of a processor operation, taken by reference.
const ProcessorCallback* CallbackArgument(JNIEnv* jenv, jlong handle) {
  return ProxyObject<ProcessorCallback>(
      jenv, handle,
      "parlon_client::ProcessorCallback const & reference is null");
}

// Finds the director behind a callback handle. The dynamic_cast yields null both for a handle of 0
// and for a callback that is no director. No Java exception is raised, and the two callers treat
// both cases as nothing to do.
SwigDirector_ProcessorCallback* DirectorOf(jlong handle) {
  return dynamic_cast<SwigDirector_ProcessorCallback*>(
      FromHandle<ProcessorCallback>(handle));
}

const char kConversationDeltaType[] = "parlon::api::ConversationDelta";
const char kClientInteractionType[] = "parlon::api::ClientInteraction";
const char kClientOpType[] = "parlon::api::ClientOp";
const char kProtobufType[] = "parlon::api::Protobuf";

// The arguments of the 13 callback operations, converted. `explicit_base`
// runs the base-class body instead of the virtual operation.
void PerformClientOperation(JNIEnv* jenv, jlong jcb, jstring jkey, jint jid,
                            jbyteArray jop, jbyteArray jdata,
                            bool explicit_base) {
  ProcessorCallback* cb = CallbackSelf(jenv, jcb);
  if (cb == nullptr) return;
  std::string key;
  if (!ReadJavaString(jenv, jkey, &key)) return;
  parlon::api::ClientOp op;
  if (!ParseMessageArray(jenv, jop, kClientOpType, &op)) return;
  // Declared at function scope so that it outlives the engine call, which is handed a bare pointer
  // and size taken from it.
  ByteArrayElements data(jenv, jdata);
  if (!data.ok()) return;
  if (explicit_base) {
    // The qualified name switches off virtual dispatch. When a Java override calls its super
    // method, a virtual call here would go through the director back to that same override and
    // recurse without end.
    cb->ProcessorCallback::PerformClientOperation(key, jid, op, data.data(),
                                                  data.size());
  } else {
    cb->PerformClientOperation(key, jid, op, data.data(), data.size());
  }
}

void SendToParlonServer(JNIEnv* jenv, jlong jcb, jbyteArray jdelta,
                        bool explicit_base) {
  ProcessorCallback* cb = CallbackSelf(jenv, jcb);
  if (cb == nullptr) return;
  parlon::api::ConversationDelta delta;
  if (!ParseMessageArray(jenv, jdelta, kConversationDeltaType, &delta)) return;
  if (explicit_base) {
    cb->ProcessorCallback::SendToParlonServer(delta);
  } else {
    cb->SendToParlonServer(delta);
  }
}

// An operation of one string argument, as a member of ProcessorCallback.
using OneString = void (ProcessorCallback::*)(const std::string&) const;
using TwoStrings = void (ProcessorCallback::*)(const std::string&,
                                               const std::string&) const;

// Calls `virtual_op` on the callback, or `base_op` (the base-class body).
void CallWithString(JNIEnv* jenv, jlong jcb, jstring jtext, bool explicit_base,
                    OneString virtual_op,
                    void (*base_op)(const ProcessorCallback&,
                                    const std::string&)) {
  // Both operations are handed over on each call and explicit_base picks one, so a caller must
  // pass a matching pair: &ProcessorCallback::LogError goes with BaseLogError.
  ProcessorCallback* cb = CallbackSelf(jenv, jcb);
  if (cb == nullptr) return;
  std::string text;
  if (!ReadJavaString(jenv, jtext, &text)) return;
  if (explicit_base) {
    // A pointer to a virtual member function dispatches virtually even when taken as
    // &ProcessorCallback::LogError, so the base body cannot be reached through virtual_op. The
    // plain function makes the qualified call instead.
    base_op(*cb, text);
  } else {
    (cb->*virtual_op)(text);
  }
}

// The strings keep their Java order: for logDebug the tag and the text, for run the id and the
// script. Both have the same type, so the compiler would not notice a swap.
void CallWithStrings(JNIEnv* jenv, jlong jcb, jstring jfirst, jstring jsecond,
                     bool explicit_base, TwoStrings virtual_op,
                     void (*base_op)(const ProcessorCallback&,
                                     const std::string&, const std::string&)) {
  ProcessorCallback* cb = CallbackSelf(jenv, jcb);
  if (cb == nullptr) return;
  std::string first;
  if (!ReadJavaString(jenv, jfirst, &first)) return;
  std::string second;
  // Reached only when the first string was read. JNI permits few calls while an exception is
  // pending, so a second conversion must not start after a failed one.
  if (!ReadJavaString(jenv, jsecond, &second)) return;
  if (explicit_base) {
    base_op(*cb, first, second);
  } else {
    (cb->*virtual_op)(first, second);
  }
}

// Has its own helper because the content is a pointer and a size, which the string helpers cannot
// carry. The key is converted first, so after a bad key the array is not touched.
void WriteContent(JNIEnv* jenv, jlong jcb, jstring jkey, jbyteArray jdata,
                  bool explicit_base) {
  ProcessorCallback* cb = CallbackSelf(jenv, jcb);
  if (cb == nullptr) return;
  std::string key;
  if (!ReadJavaString(jenv, jkey, &key)) return;
  ByteArrayElements data(jenv, jdata);
  if (!data.ok()) return;
  if (explicit_base) {
    cb->ProcessorCallback::WriteContent(key, data.data(), data.size());
  } else {
    cb->WriteContent(key, data.data(), data.size());
  }
}

// The base-class bodies, reachable through a pointer.
void BaseLogError(const ProcessorCallback& cb, const std::string& text) {
  // The qualifier is what makes this and the functions below run the ProcessorCallback body.
  // Without it the call through the reference would be virtual and, for a director, could end in
  // Java again.
  cb.ProcessorCallback::LogError(text);
}
void BaseLogDebug(const ProcessorCallback& cb, const std::string& tag,
                  const std::string& text) {
  cb.ProcessorCallback::LogDebug(tag, text);
}
void BaseOnDeltaProcessed(const ProcessorCallback& cb, const std::string& id) {
  cb.ProcessorCallback::OnDeltaProcessed(id);
}
void BaseOnDeltaReceived(const ProcessorCallback& cb, const std::string& id) {
  cb.ProcessorCallback::OnDeltaReceived(id);
}
void BaseInitialize(const ProcessorCallback& cb, const std::string& script) {
  cb.ProcessorCallback::Initialize(script);
}
void BaseRun(const ProcessorCallback& cb, const std::string& id,
             const std::string& script) {
  cb.ProcessorCallback::Run(id, script);
}
void BaseReadContent(const ProcessorCallback& cb, const std::string& key) {
  cb.ProcessorCallback::ReadContent(key);
}

}  // namespace

extern "C" {

PARLON_JNI(new_1ProcessorCallback)(JNIEnv* jenv, jclass)->jlong {
  // The cast comes before the conversion to void* inside ToHandle. A base subobject may sit at
  // another address than the whole director, and FromHandle<ProcessorCallback> reads the handle as
  // the base pointer, so the director's own pointer would be wrong wherever the two differ.
  return ToHandle(static_cast<ProcessorCallback*>(
      new SwigDirector_ProcessorCallback(jenv)));
}

// Destroys the native callback, director included, through the base pointer, which relies on a
// virtual destructor in ProcessorCallback. A handle of 0 has no effect, as deleting null does
// nothing, but the same non-zero handle must not come twice.
PARLON_JNI(delete_1ProcessorCallback)(JNIEnv*, jclass, jlong jcb)->void {
  delete FromHandle<ProcessorCallback>(jcb);
}

// Ties the Java object jself to its native director, which needs it for upcalls. It must run after
// new_ProcessorCallback, which supplies jcb, and before the engine uses the callback, or the Java
// overrides would not be reached.
PARLON_JNI(ProcessorCallback_1director_1connect)
(JNIEnv* jenv, jclass, jobject jself, jlong jcb, jboolean jswig_mem_own,
 jboolean jweak_global)
    ->void {
  SwigDirector_ProcessorCallback* director = DirectorOf(jcb);
  // A callback that is no director, a handle of 0 or a null jself ends here quietly, with no
  // exception raised.
  if (director == nullptr || jself == nullptr) return;
  // The runtime class of jself: for an instance of a Java subclass this is the subclass, where the
  // overrides are.
  jclass jcls = jenv->GetObjectClass(jself);
  director->swig_connect_director(jenv, jself, jcls, jswig_mem_own == JNI_TRUE,
                                  jweak_global == JNI_TRUE);
  jenv->DeleteLocalRef(jcls);
}

PARLON_JNI(ProcessorCallback_1change_1ownership)
(JNIEnv* jenv, jclass, jobject jself, jlong jcb, jboolean jtake_or_release)
    ->void {
  SwigDirector_ProcessorCallback* director = DirectorOf(jcb);
  if (director == nullptr) return;
  director->swig_java_change_ownership(jenv, jself,
                                       jtake_or_release == JNI_TRUE);
}

// The callback's operations: the virtual call (for a director, the upcall
// to Java when the method is overridden) and the base-class body.

PARLON_JNI(ProcessorCallback_1performClientOperation)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jkey, jint jid,
 jbyteArray jop, jbyteArray jdata)
    ->void {
  // The unnamed jobject is the proxy for jcb. Its value is not read, but as an argument it keeps
  // the proxy reachable, so the garbage collector cannot reclaim it in the middle of the call.
  PerformClientOperation(jenv, jcb, jkey, jid, jop, jdata, false);
}

// Takes the same arguments as the function above and differs in the last flag alone, which sends
// the call to the base-class body.
PARLON_JNI(
    ProcessorCallback_1performClientOperationSwigExplicitProcessorCallback)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jkey, jint jid,
 jbyteArray jop, jbyteArray jdata)
    ->void {
  PerformClientOperation(jenv, jcb, jkey, jid, jop, jdata, true);
}

PARLON_JNI(ProcessorCallback_1sendToParlonServer)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jbyteArray jdelta)->void {
  SendToParlonServer(jenv, jcb, jdelta, false);
}

PARLON_JNI(ProcessorCallback_1sendToParlonServerSwigExplicitProcessorCallback)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jbyteArray jdelta)->void {
  SendToParlonServer(jenv, jcb, jdelta, true);
}

PARLON_JNI(ProcessorCallback_1logError)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jtext)->void {
  CallWithString(jenv, jcb, jtext, false, &ProcessorCallback::LogError,
                 BaseLogError);
}

PARLON_JNI(ProcessorCallback_1logErrorSwigExplicitProcessorCallback)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jtext)->void {
  CallWithString(jenv, jcb, jtext, true, &ProcessorCallback::LogError,
                 BaseLogError);
}

PARLON_JNI(ProcessorCallback_1logDebug)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jtag, jstring jtext)->void {
  CallWithStrings(jenv, jcb, jtag, jtext, false, &ProcessorCallback::LogDebug,
                  BaseLogDebug);
}

PARLON_JNI(ProcessorCallback_1logDebugSwigExplicitProcessorCallback)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jtag, jstring jtext)->void {
  CallWithStrings(jenv, jcb, jtag, jtext, true, &ProcessorCallback::LogDebug,
                  BaseLogDebug);
}

PARLON_JNI(ProcessorCallback_1onDeltaProcessed)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jid)->void {
  // Here jid is a string, the event id that Processor passes to OnDeltaProcessed, and not the
  // integer interaction id that performClientOperation carries under the same name.
  CallWithString(jenv, jcb, jid, false, &ProcessorCallback::OnDeltaProcessed,
                 BaseOnDeltaProcessed);
}

PARLON_JNI(ProcessorCallback_1onDeltaProcessedSwigExplicitProcessorCallback)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jid)->void {
  CallWithString(jenv, jcb, jid, true, &ProcessorCallback::OnDeltaProcessed,
                 BaseOnDeltaProcessed);
}

PARLON_JNI(ProcessorCallback_1onDeltaReceived)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jid)->void {
  CallWithString(jenv, jcb, jid, false, &ProcessorCallback::OnDeltaReceived,
                 BaseOnDeltaReceived);
}

PARLON_JNI(ProcessorCallback_1onDeltaReceivedSwigExplicitProcessorCallback)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jid)->void {
  CallWithString(jenv, jcb, jid, true, &ProcessorCallback::OnDeltaReceived,
                 BaseOnDeltaReceived);
}

PARLON_JNI(ProcessorCallback_1isInitialized)
(JNIEnv* jenv, jclass, jlong jcb, jobject)->jboolean {
  ProcessorCallback* cb = CallbackSelf(jenv, jcb);
  // && binds tighter than ?:, so a null callback gives JNI_FALSE without touching cb. Java does
  // not get to use that value, since the pending NullPointerException is thrown as soon as the
  // function returns.
  return cb != nullptr && cb->IsInitialized() ? JNI_TRUE : JNI_FALSE;
}

PARLON_JNI(ProcessorCallback_1isInitializedSwigExplicitProcessorCallback)
(JNIEnv* jenv, jclass, jlong jcb, jobject)->jboolean {
  ProcessorCallback* cb = CallbackSelf(jenv, jcb);
  return cb != nullptr && cb->ProcessorCallback::IsInitialized() ? JNI_TRUE
                                                                 : JNI_FALSE;
}

PARLON_JNI(ProcessorCallback_1initialize)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jscript)->void {
  CallWithString(jenv, jcb, jscript, false, &ProcessorCallback::Initialize,
                 BaseInitialize);
}

PARLON_JNI(ProcessorCallback_1initializeSwigExplicitProcessorCallback)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jscript)->void {
  CallWithString(jenv, jcb, jscript, true, &ProcessorCallback::Initialize,
                 BaseInitialize);
}

PARLON_JNI(ProcessorCallback_1run)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jid, jstring jscript)->void {
  CallWithStrings(jenv, jcb, jid, jscript, false, &ProcessorCallback::Run,
                  BaseRun);
}

PARLON_JNI(ProcessorCallback_1runSwigExplicitProcessorCallback)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jid, jstring jscript)->void {
  CallWithStrings(jenv, jcb, jid, jscript, true, &ProcessorCallback::Run,
                  BaseRun);
}

PARLON_JNI(ProcessorCallback_1tearDown)
(JNIEnv* jenv, jclass, jlong jcb, jobject)->void {
  ProcessorCallback* cb = CallbackSelf(jenv, jcb);
  if (cb != nullptr) cb->TearDown();
}

PARLON_JNI(ProcessorCallback_1tearDownSwigExplicitProcessorCallback)
(JNIEnv* jenv, jclass, jlong jcb, jobject)->void {
  // With no arguments to convert there is no shared helper for this operation, and the null test
  // is the whole guard.
  ProcessorCallback* cb = CallbackSelf(jenv, jcb);
  if (cb != nullptr) cb->ProcessorCallback::TearDown();
}

PARLON_JNI(ProcessorCallback_1hasContentStore)
(JNIEnv* jenv, jclass, jlong jcb, jobject)->jboolean {
  ProcessorCallback* cb = CallbackSelf(jenv, jcb);
  return cb != nullptr && cb->HasContentStore() ? JNI_TRUE : JNI_FALSE;
}

PARLON_JNI(ProcessorCallback_1hasContentStoreSwigExplicitProcessorCallback)
(JNIEnv* jenv, jclass, jlong jcb, jobject)->jboolean {
  ProcessorCallback* cb = CallbackSelf(jenv, jcb);
  return cb != nullptr && cb->ProcessorCallback::HasContentStore() ? JNI_TRUE
                                                                   : JNI_FALSE;
}

PARLON_JNI(ProcessorCallback_1readContent)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jkey)->void {
  CallWithString(jenv, jcb, jkey, false, &ProcessorCallback::ReadContent,
                 BaseReadContent);
}

PARLON_JNI(ProcessorCallback_1readContentSwigExplicitProcessorCallback)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jkey)->void {
  CallWithString(jenv, jcb, jkey, true, &ProcessorCallback::ReadContent,
                 BaseReadContent);
}

PARLON_JNI(ProcessorCallback_1writeContent)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jkey, jbyteArray jdata)
    ->void {
  WriteContent(jenv, jcb, jkey, jdata, false);
}

PARLON_JNI(ProcessorCallback_1writeContentSwigExplicitProcessorCallback)
(JNIEnv* jenv, jclass, jlong jcb, jobject, jstring jkey, jbyteArray jdata)
    ->void {
  WriteContent(jenv, jcb, jkey, jdata, true);
}

// The processor.

PARLON_JNI(new_1Processor_1_1SWIG_10)(JNIEnv*, jclass)->jlong {
  // Java receives ownership: nothing on the native side keeps this pointer, so the processor lives
  // until delete_Processor is called with the handle.
  return ToHandle(new Processor());
}

PARLON_JNI(new_1Processor_1_1SWIG_11)
(JNIEnv* jenv, jclass, jstring jname)->jlong {
  std::string name;
  if (!ReadJavaString(jenv, jname, &name)) return 0;
  // This constructor ignores the name and builds the same processor as the one without arguments,
  // yet the name must still convert or none is built.
  return ToHandle(new Processor(name));
}

// Callbacks are separate objects with handles of their own and are not freed along with the
// processor. This must not run while a call on the processor is in progress, for instance from
// within a callback.
PARLON_JNI(delete_1Processor)(JNIEnv*, jclass, jlong jprocessor)->void {
  delete FromHandle<Processor>(jprocessor);
}

PARLON_JNI(Processor_1processDeltaFromParlon)
(JNIEnv* jenv, jclass, jlong jprocessor, jobject, jbyteArray jdelta, jlong jcb,
 jobject)
    ->void {
  Processor* processor = ProcessorOf(jenv, jprocessor);
  if (processor == nullptr) return;
  parlon::api::ConversationDelta delta;
  if (!ParseMessageArray(jenv, jdelta, kConversationDeltaType, &delta)) return;
  const ProcessorCallback* cb = CallbackArgument(jenv, jcb);
  if (cb == nullptr) return;
  // Calls the overload that treats the delta as one from the server. Callback operations can run
  // on this thread before the call returns, so Java code may be entered again from here.
  processor->ProcessDeltaFromParlon(delta, *cb);
}

// Overload for an interaction that the user starts: it carries no interaction id, and the flag
// asks for a new conversation first.
PARLON_JNI(Processor_1processInteractionFromUser_1_1SWIG_10)
(JNIEnv* jenv, jclass, jlong jprocessor, jobject, jbyteArray jinteraction,
 jboolean jnew_conversation, jlong jcb, jobject)
    ->void {
  Processor* processor = ProcessorOf(jenv, jprocessor);
  if (processor == nullptr) return;
  parlon::api::ClientInteraction interaction;
  if (!ParseMessageArray(jenv, jinteraction, kClientInteractionType,
                         &interaction)) {
    return;
  }
  const ProcessorCallback* cb = CallbackArgument(jenv, jcb);
  if (cb == nullptr) return;
  processor->ProcessInteractionFromUser(interaction,
                                        jnew_conversation == JNI_TRUE, *cb);
}

// Overload for the answer to a client operation: jkey and jid are the conversation key and
// interaction id that performClientOperation delivered. The processor drops the answer, without an
// exception, when the key is not the current one or the id is not awaited.
PARLON_JNI(Processor_1processInteractionFromUser_1_1SWIG_11)
(JNIEnv* jenv, jclass, jlong jprocessor, jobject, jstring jkey, jint jid,
 jbyteArray jinteraction, jlong jcb, jobject)
    ->void {
  Processor* processor = ProcessorOf(jenv, jprocessor);
  if (processor == nullptr) return;
  std::string key;
  if (!ReadJavaString(jenv, jkey, &key)) return;
  parlon::api::ClientInteraction interaction;
  if (!ParseMessageArray(jenv, jinteraction, kClientInteractionType,
                         &interaction)) {
    return;
  }
  const ProcessorCallback* cb = CallbackArgument(jenv, jcb);
  if (cb == nullptr) return;
  processor->ProcessInteractionFromUser(key, jid, interaction, *cb);
}

PARLON_JNI(Processor_1setParam)
(JNIEnv* jenv, jclass, jlong jprocessor, jobject, jstring jname,
 jbyteArray jvalue)
    ->void {
  Processor* processor = ProcessorOf(jenv, jprocessor);
  if (processor == nullptr) return;
  std::string name;
  if (!ReadJavaString(jenv, jname, &name)) return;
  parlon::api::Protobuf value;
  if (!ParseMessageArray(jenv, jvalue, kProtobufType, &value)) return;
  // Just the outer Protobuf message was parsed above; Processor::SetParam passes it to the view
  // through SetUnparsed without looking inside.
  processor->SetParam(name, value);
}

PARLON_JNI(Processor_1getParam)
(JNIEnv* jenv, jclass, jlong jprocessor, jobject, jstring jname)->jbyteArray {
  Processor* processor = ProcessorOf(jenv, jprocessor);
  if (processor == nullptr) return nullptr;
  std::string name;
  if (!ReadJavaString(jenv, jname, &name)) return nullptr;
  std::unique_ptr<parlon::api::Protobuf> value = processor->GetParam(name);
  // Null without an exception tells Java that the parameter could not be had; the earlier null
  // returns come with a pending exception.
  if (value == nullptr) return nullptr;
  return NewMessageArray(jenv, *value);
}

PARLON_JNI(Processor_1getDeltaToSend)
(JNIEnv* jenv, jclass, jlong jprocessor, jobject)->jbyteArray {
  Processor* processor = ProcessorOf(jenv, jprocessor);
  if (processor == nullptr) return nullptr;
  // This takes the delta and does not just look at it: GetDeltaToSend empties the collected
  // interactions, so a second call in a row returns a delta without them. The temporary lives to
  // the end of the full expression, long enough to be serialised.
  return NewMessageArray(jenv, processor->GetDeltaToSend());
}

PARLON_JNI(Processor_1cancelConversation)
(JNIEnv* jenv, jclass, jlong jprocessor, jobject, jlong jcb, jobject)->void {
  Processor* processor = ProcessorOf(jenv, jprocessor);
  if (processor == nullptr) return;
  const ProcessorCallback* cb = CallbackArgument(jenv, jcb);
  if (cb == nullptr) return;
  processor->CancelConversation(*cb);
}

PARLON_JNI(Processor_1onInitializationDone)
(JNIEnv* jenv, jclass, jlong jprocessor, jobject, jstring jerror, jlong jcb,
 jobject)
    ->void {
  Processor* processor = ProcessorOf(jenv, jprocessor);
  if (processor == nullptr) return;
  std::string error;
  if (!ReadJavaString(jenv, jerror, &error)) return;
  const ProcessorCallback* cb = CallbackArgument(jenv, jcb);
  if (cb == nullptr) return;
  processor->OnInitializationDone(error, *cb);
}

// Three strings of one type follow each other, id, result and error, so their order must match
// Processor::OnJavascriptResult; a mix-up would still compile.
PARLON_JNI(Processor_1onJavascriptResult)
(JNIEnv* jenv, jclass, jlong jprocessor, jobject, jstring jexecution_id,
 jstring jresult, jstring jerror, jlong jcb, jobject)
    ->void {
  Processor* processor = ProcessorOf(jenv, jprocessor);
  if (processor == nullptr) return;
  std::string execution_id;
  if (!ReadJavaString(jenv, jexecution_id, &execution_id)) return;
  std::string result;
  if (!ReadJavaString(jenv, jresult, &result)) return;
  std::string error;
  if (!ReadJavaString(jenv, jerror, &error)) return;
  const ProcessorCallback* cb = CallbackArgument(jenv, jcb);
  if (cb == nullptr) return;
  processor->OnJavascriptResult(execution_id, result, error, *cb);
}

PARLON_JNI(Processor_1onReadContentDone)
(JNIEnv* jenv, jclass, jlong jprocessor, jobject, jstring jkey,
 jbyteArray jdata, jlong jcb, jobject)
    ->void {
  Processor* processor = ProcessorOf(jenv, jprocessor);
  if (processor == nullptr) return;
  std::string key;
  if (!ReadJavaString(jenv, jkey, &key)) return;
  // The array is taken before the callback is checked, so a null callback returns with data
  // already built; its destructor runs on that path as on the others.
  ByteArrayElements data(jenv, jdata);
  if (!data.ok()) return;
  const ProcessorCallback* cb = CallbackArgument(jenv, jcb);
  if (cb == nullptr) return;
  processor->OnReadContentDone(key, data.data(), data.size(), *cb);
}

PARLON_JNI(Processor_1onWriteContentDone)
(JNIEnv* jenv, jclass, jlong jprocessor, jobject, jstring jkey,
 jboolean jsuccess, jlong jcb, jobject)
    ->void {
  Processor* processor = ProcessorOf(jenv, jprocessor);
  if (processor == nullptr) return;
  std::string key;
  if (!ReadJavaString(jenv, jkey, &key)) return;
  const ProcessorCallback* cb = CallbackArgument(jenv, jcb);
  if (cb == nullptr) return;
  processor->OnWriteContentDone(key, jsuccess == JNI_TRUE, *cb);
}

// The class argument is parlon_wrapperJNI itself, as its native methods are static. SWIG's Java
// classes call such a function from their static initialiser to look up the methods that directors
// call back into, so it has to happen before the first upcall.
PARLON_JNI(swig_1module_1init)(JNIEnv* jenv, jclass jcls)->void {
  SwigModuleInit(jenv, jcls);
}

}  // extern "C"
