package com.velmor.parlon.client.portable.protocol;

import com.velmor.parlon.api.proto.ParlonClientOp.ClientOp;
import com.velmor.parlon.api.proto.ParlonConversation.ConversationDelta;

/**
 * The engine's requests to the application. The application subclasses it
 * and overrides the methods it serves; the engine calls only those (the
 * others do nothing, and {@link #isInitialized} and {@link #hasContentStore}
 * answer false). Calls arrive on the thread of the {@link Processor} call
 * that received the callback, while that call runs.
 */
public class ProcessorCallback {
  private transient long swigCPtr;
  protected transient boolean swigCMemOwn;

  protected ProcessorCallback(long cPtr, boolean cMemoryOwn) {
    swigCMemOwn = cMemoryOwn;
    swigCPtr = cPtr;
  }

  /** The native object of {@code obj}; 0 for null or after {@link #delete}. */
  protected static long getCPtr(ProcessorCallback obj) {
    return (obj == null) ? 0 : obj.swigCPtr;
  }

  @SuppressWarnings({"deprecation", "removal"})
  protected void finalize() {
    delete();
  }

  /** Frees the native object (once); later calls through this proxy fail. */
  public synchronized void delete() {
    if (swigCPtr != 0) {
      if (swigCMemOwn) {
        swigCMemOwn = false;
        parlon_wrapperJNI.delete_ProcessorCallback(swigCPtr);
      }
      swigCPtr = 0;
    }
  }

  /** Called by the native object when it is destroyed. */
  protected void swigDirectorDisconnect() {
    swigCMemOwn = false;
    delete();
  }

  /** The native side keeps this object alive until it deletes it. */
  public void swigReleaseOwnership() {
    swigCMemOwn = false;
    parlon_wrapperJNI.ProcessorCallback_change_ownership(this, swigCPtr, false);
  }

  /** This proxy owns the native object again. */
  public void swigTakeOwnership() {
    swigCMemOwn = true;
    parlon_wrapperJNI.ProcessorCallback_change_ownership(this, swigCPtr, true);
  }

  public ProcessorCallback() {
    this(parlon_wrapperJNI.new_ProcessorCallback(), true);
    parlon_wrapperJNI.ProcessorCallback_director_connect(this, swigCPtr, true, true);
  }

  private boolean isBaseClass() {
    return getClass() == ProcessorCallback.class;
  }

  private static byte[] bytesOf(com.google.protobuf.MessageLite message) {
    return message == null ? null : message.toByteArray();
  }

  /**
   * Starts one client operation of interaction {@code interactionId};
   * {@code data} holds the server's device-specific rendering bytes (empty
   * for the engine's own operations).
   */
  public void performClientOperation(
      String conversationKey, int interactionId, ClientOp clientOp, byte[] data) {
    if (isBaseClass()) {
      parlon_wrapperJNI.ProcessorCallback_performClientOperation(
          swigCPtr, this, conversationKey, interactionId, bytesOf(clientOp), data);
    } else {
      parlon_wrapperJNI.ProcessorCallback_performClientOperationSwigExplicitProcessorCallback(
          swigCPtr, this, conversationKey, interactionId, bytesOf(clientOp), data);
    }
  }

  /** A delta to send to the server. */
  public void sendToParlonServer(ConversationDelta delta) {
    if (isBaseClass()) {
      parlon_wrapperJNI.ProcessorCallback_sendToParlonServer(swigCPtr, this, bytesOf(delta));
    } else {
      parlon_wrapperJNI.ProcessorCallback_sendToParlonServerSwigExplicitProcessorCallback(
          swigCPtr, this, bytesOf(delta));
    }
  }

  /** An engine error. */
  public void logError(String text) {
    if (isBaseClass()) {
      parlon_wrapperJNI.ProcessorCallback_logError(swigCPtr, this, text);
    } else {
      parlon_wrapperJNI.ProcessorCallback_logErrorSwigExplicitProcessorCallback(
          swigCPtr, this, text);
    }
  }

  /** Engine progress; {@code tag} names the reporting source file. */
  public void logDebug(String tag, String text) {
    if (isBaseClass()) {
      parlon_wrapperJNI.ProcessorCallback_logDebug(swigCPtr, this, tag, text);
    } else {
      parlon_wrapperJNI.ProcessorCallback_logDebugSwigExplicitProcessorCallback(
          swigCPtr, this, tag, text);
    }
  }

  /** A server delta's operations were dispatched, or its plan finished. */
  public void onDeltaProcessed(String eventId) {
    if (isBaseClass()) {
      parlon_wrapperJNI.ProcessorCallback_onDeltaProcessed(swigCPtr, this, eventId);
    } else {
      parlon_wrapperJNI.ProcessorCallback_onDeltaProcessedSwigExplicitProcessorCallback(
          swigCPtr, this, eventId);
    }
  }

  /** A delta from the server arrived. */
  public void onDeltaReceived(String eventId) {
    if (isBaseClass()) {
      parlon_wrapperJNI.ProcessorCallback_onDeltaReceived(swigCPtr, this, eventId);
    } else {
      parlon_wrapperJNI.ProcessorCallback_onDeltaReceivedSwigExplicitProcessorCallback(
          swigCPtr, this, eventId);
    }
  }

  /** Whether the JavaScript runner has its libraries loaded. */
  public boolean isInitialized() {
    return isBaseClass()
        ? parlon_wrapperJNI.ProcessorCallback_isInitialized(swigCPtr, this)
        : parlon_wrapperJNI.ProcessorCallback_isInitializedSwigExplicitProcessorCallback(
            swigCPtr, this);
  }

  /** Loads the libraries' text; answer with Processor.onInitializationDone. */
  public void initialize(String script) {
    if (isBaseClass()) {
      parlon_wrapperJNI.ProcessorCallback_initialize(swigCPtr, this, script);
    } else {
      parlon_wrapperJNI.ProcessorCallback_initializeSwigExplicitProcessorCallback(
          swigCPtr, this, script);
    }
  }

  /** Runs a script; answer with Processor.onJavascriptResult. */
  public void run(String executionId, String script) {
    if (isBaseClass()) {
      parlon_wrapperJNI.ProcessorCallback_run(swigCPtr, this, executionId, script);
    } else {
      parlon_wrapperJNI.ProcessorCallback_runSwigExplicitProcessorCallback(
          swigCPtr, this, executionId, script);
    }
  }

  /** Ends the JavaScript runner. */
  public void tearDown() {
    if (isBaseClass()) {
      parlon_wrapperJNI.ProcessorCallback_tearDown(swigCPtr, this);
    } else {
      parlon_wrapperJNI.ProcessorCallback_tearDownSwigExplicitProcessorCallback(swigCPtr, this);
    }
  }

  public boolean hasContentStore() {
    return isBaseClass()
        ? parlon_wrapperJNI.ProcessorCallback_hasContentStore(swigCPtr, this)
        : parlon_wrapperJNI.ProcessorCallback_hasContentStoreSwigExplicitProcessorCallback(
            swigCPtr, this);
  }

  public void readContent(String key) {
    if (isBaseClass()) {
      parlon_wrapperJNI.ProcessorCallback_readContent(swigCPtr, this, key);
    } else {
      parlon_wrapperJNI.ProcessorCallback_readContentSwigExplicitProcessorCallback(
          swigCPtr, this, key);
    }
  }

  public void writeContent(String key, byte[] data) {
    if (isBaseClass()) {
      parlon_wrapperJNI.ProcessorCallback_writeContent(swigCPtr, this, key, data);
    } else {
      parlon_wrapperJNI.ProcessorCallback_writeContentSwigExplicitProcessorCallback(
          swigCPtr, this, key, data);
    }
  }
}
