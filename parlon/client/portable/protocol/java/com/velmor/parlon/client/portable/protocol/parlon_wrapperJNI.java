package com.velmor.parlon.client.portable.protocol;

import com.google.protobuf.InvalidProtocolBufferException;
import com.velmor.parlon.api.proto.ParlonClientOp.ClientOp;
import com.velmor.parlon.api.proto.ParlonConversation.ConversationDelta;

/**
 * The native functions of libmerosa.so, and the static methods through which
 * the native callback director calls a Java {@link ProcessorCallback}.
 * Native objects are passed as the long holding their pointer, followed by
 * their Java proxy; messages as byte arrays of their serialisation.
 */
public class parlon_wrapperJNI {
  static {
    System.loadLibrary("merosa");
  }

  public static final native long new_ProcessorCallback();
  public static final native void delete_ProcessorCallback(long jarg1);
  public static final native void ProcessorCallback_director_connect(
      ProcessorCallback obj, long cptr, boolean memOwn, boolean weakGlobal);
  public static final native void ProcessorCallback_change_ownership(
      ProcessorCallback obj, long cptr, boolean takeOrRelease);

  public static final native void ProcessorCallback_performClientOperation(
      long jarg1, ProcessorCallback jarg1_, String jarg2, int jarg3, byte[] jarg4, byte[] jarg5);
  public static final native void ProcessorCallback_sendToParlonServer(
      long jarg1, ProcessorCallback jarg1_, byte[] jarg2);
  public static final native void ProcessorCallback_logError(
      long jarg1, ProcessorCallback jarg1_, String jarg2);
  public static final native void ProcessorCallback_logDebug(
      long jarg1, ProcessorCallback jarg1_, String jarg2, String jarg3);
  public static final native void ProcessorCallback_onDeltaProcessed(
      long jarg1, ProcessorCallback jarg1_, String jarg2);
  public static final native void ProcessorCallback_onDeltaReceived(
      long jarg1, ProcessorCallback jarg1_, String jarg2);
  public static final native boolean ProcessorCallback_isInitialized(
      long jarg1, ProcessorCallback jarg1_);
  public static final native void ProcessorCallback_initialize(
      long jarg1, ProcessorCallback jarg1_, String jarg2);
  public static final native void ProcessorCallback_run(
      long jarg1, ProcessorCallback jarg1_, String jarg2, String jarg3);
  public static final native void ProcessorCallback_tearDown(long jarg1, ProcessorCallback jarg1_);
  public static final native boolean ProcessorCallback_hasContentStore(
      long jarg1, ProcessorCallback jarg1_);
  public static final native void ProcessorCallback_readContent(
      long jarg1, ProcessorCallback jarg1_, String jarg2);
  public static final native void ProcessorCallback_writeContent(
      long jarg1, ProcessorCallback jarg1_, String jarg2, byte[] jarg3);

  public static final native void
      ProcessorCallback_performClientOperationSwigExplicitProcessorCallback(long jarg1,
          ProcessorCallback jarg1_, String jarg2, int jarg3, byte[] jarg4, byte[] jarg5);
  public static final native void ProcessorCallback_sendToParlonServerSwigExplicitProcessorCallback(
      long jarg1, ProcessorCallback jarg1_, byte[] jarg2);
  public static final native void ProcessorCallback_logErrorSwigExplicitProcessorCallback(
      long jarg1, ProcessorCallback jarg1_, String jarg2);
  public static final native void ProcessorCallback_logDebugSwigExplicitProcessorCallback(
      long jarg1, ProcessorCallback jarg1_, String jarg2, String jarg3);
  public static final native void ProcessorCallback_onDeltaProcessedSwigExplicitProcessorCallback(
      long jarg1, ProcessorCallback jarg1_, String jarg2);
  public static final native void ProcessorCallback_onDeltaReceivedSwigExplicitProcessorCallback(
      long jarg1, ProcessorCallback jarg1_, String jarg2);
  public static final native boolean ProcessorCallback_isInitializedSwigExplicitProcessorCallback(
      long jarg1, ProcessorCallback jarg1_);
  public static final native void ProcessorCallback_initializeSwigExplicitProcessorCallback(
      long jarg1, ProcessorCallback jarg1_, String jarg2);
  public static final native void ProcessorCallback_runSwigExplicitProcessorCallback(
      long jarg1, ProcessorCallback jarg1_, String jarg2, String jarg3);
  public static final native void ProcessorCallback_tearDownSwigExplicitProcessorCallback(
      long jarg1, ProcessorCallback jarg1_);
  public static final native boolean
      ProcessorCallback_hasContentStoreSwigExplicitProcessorCallback(
          long jarg1, ProcessorCallback jarg1_);
  public static final native void ProcessorCallback_readContentSwigExplicitProcessorCallback(
      long jarg1, ProcessorCallback jarg1_, String jarg2);
  public static final native void ProcessorCallback_writeContentSwigExplicitProcessorCallback(
      long jarg1, ProcessorCallback jarg1_, String jarg2, byte[] jarg3);

  public static final native long new_Processor__SWIG_0();
  public static final native long new_Processor__SWIG_1(String jarg1);
  public static final native void delete_Processor(long jarg1);
  public static final native void Processor_processDeltaFromParlon(
      long jarg1, Processor jarg1_, byte[] jarg2, long jarg3, ProcessorCallback jarg3_);
  public static final native void Processor_processInteractionFromUser__SWIG_0(long jarg1,
      Processor jarg1_, byte[] jarg2, boolean jarg3, long jarg4, ProcessorCallback jarg4_);
  public static final native void Processor_processInteractionFromUser__SWIG_1(long jarg1,
      Processor jarg1_, String jarg2, int jarg3, byte[] jarg4, long jarg5,
      ProcessorCallback jarg5_);
  public static final native void Processor_setParam(
      long jarg1, Processor jarg1_, String jarg2, byte[] jarg3);
  public static final native byte[] Processor_getParam(long jarg1, Processor jarg1_, String jarg2);
  public static final native byte[] Processor_getDeltaToSend(long jarg1, Processor jarg1_);
  public static final native void Processor_cancelConversation(
      long jarg1, Processor jarg1_, long jarg2, ProcessorCallback jarg2_);
  public static final native void Processor_onInitializationDone(
      long jarg1, Processor jarg1_, String jarg2, long jarg3, ProcessorCallback jarg3_);
  public static final native void Processor_onJavascriptResult(long jarg1, Processor jarg1_,
      String jarg2, String jarg3, String jarg4, long jarg5, ProcessorCallback jarg5_);
  public static final native void Processor_onReadContentDone(long jarg1, Processor jarg1_,
      String jarg2, byte[] jarg3, long jarg4, ProcessorCallback jarg4_);
  public static final native void Processor_onWriteContentDone(long jarg1, Processor jarg1_,
      String jarg2, boolean jarg3, long jarg4, ProcessorCallback jarg4_);

  // The director's upcalls: one per callback method, the Java object first.

  public static void SwigDirector_ProcessorCallback_performClientOperation(
      ProcessorCallback jself, String conversationKey, int interactionId, byte[] clientOp,
      byte[] data) {
    jself.performClientOperation(conversationKey, interactionId, parseClientOp(clientOp), data);
  }

  public static void SwigDirector_ProcessorCallback_sendToParlonServer(
      ProcessorCallback jself, byte[] delta) {
    jself.sendToParlonServer(parseConversationDelta(delta));
  }

  public static void SwigDirector_ProcessorCallback_logError(ProcessorCallback jself, String text) {
    jself.logError(text);
  }

  public static void SwigDirector_ProcessorCallback_logDebug(
      ProcessorCallback jself, String tag, String text) {
    jself.logDebug(tag, text);
  }

  public static void SwigDirector_ProcessorCallback_onDeltaProcessed(
      ProcessorCallback jself, String eventId) {
    jself.onDeltaProcessed(eventId);
  }

  public static void SwigDirector_ProcessorCallback_onDeltaReceived(
      ProcessorCallback jself, String eventId) {
    jself.onDeltaReceived(eventId);
  }

  public static boolean SwigDirector_ProcessorCallback_isInitialized(ProcessorCallback jself) {
    return jself.isInitialized();
  }

  public static void SwigDirector_ProcessorCallback_initialize(
      ProcessorCallback jself, String script) {
    jself.initialize(script);
  }

  public static void SwigDirector_ProcessorCallback_run(
      ProcessorCallback jself, String executionId, String script) {
    jself.run(executionId, script);
  }

  public static void SwigDirector_ProcessorCallback_tearDown(ProcessorCallback jself) {
    jself.tearDown();
  }

  public static boolean SwigDirector_ProcessorCallback_hasContentStore(ProcessorCallback jself) {
    return jself.hasContentStore();
  }

  public static void SwigDirector_ProcessorCallback_readContent(
      ProcessorCallback jself, String key) {
    jself.readContent(key);
  }

  public static void SwigDirector_ProcessorCallback_writeContent(
      ProcessorCallback jself, String key, byte[] data) {
    jself.writeContent(key, data);
  }

  static ClientOp parseClientOp(byte[] bytes) {
    try {
      return ClientOp.parseFrom(bytes);
    } catch (InvalidProtocolBufferException e) {
      throw new RuntimeException("Unable to parse parlon::api::ClientOp protocol message.", e);
    }
  }

  static ConversationDelta parseConversationDelta(byte[] bytes) {
    try {
      return ConversationDelta.parseFrom(bytes);
    } catch (InvalidProtocolBufferException e) {
      throw new RuntimeException(
          "Unable to parse parlon::api::ConversationDelta protocol message.", e);
    }
  }

  private static final native void swig_module_init();

  static {
    swig_module_init();
  }
}
