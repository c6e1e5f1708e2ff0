/*
  Starting state of the environment database (Orrery.fdb): the domains, the
  generators, the school's base dictionaries, the core testing tables, the
  result tables, the users and rights and the preference table, as they
  stand before any program of the suite has run.

  Run it on an empty database created with SQL dialect 3 and
  DEFAULT CHARACTER SET WIN1251, for example
      isql-fb -user SYSDBA -q -i create.sql /path/Orrery.fdb
  Text columns take the database's default character set, so they are not
  declared one by one.

  What the programs add themselves is deliberately absent, so that their own
  structure updates run on a fresh database:
  - the testing module's update steps 1 to 39: the later JX_* tables, and the
    columns, constraints and triggers the steps add to the tables below
    (for example ZUNDICT.THEORY and ISSUM, TARNEL.TESTSETID, the JX_ORDER
    columns of the question lists, TARNEL_AD0 and TARNEL_AU0);
  - the user manager's step: USERDICT.PARENTID and its foreign key;
  - the columns the synchronisation adds when missing: FORMDICT.FORMINDEX
    and SCBOYDIC.WEB_COUNTER.
  What the steps expect to find is here: UNQ_TARNEL and MARKPERCENTS_IDX1,
  which they drop, and every table and key they refer to.

  Statements end with ";". Trigger bodies sit between SET TERM ^ ; and
  SET TERM ; ^ and end with "^" there. Comments are block comments only.
*/

CREATE DOMAIN DINT AS INTEGER;
CREATE DOMAIN DSMALLINT AS SMALLINT;

/* BASEGEN keys the testing tables and the result rows; DICT_GEN the
   school's dictionaries (classes, pupils, users). */
CREATE GENERATOR BASEGEN;
CREATE GENERATOR DICT_GEN;


/* ---------------------------------------------------------------------
   Preferences: global values under USERID 0, per-user values under the
   user's id. The key is the upper-cased "SECTION.NAME". The primary key
   also serves as the lock of the automatic archive: a second uncommitted
   insert of the same key waits or fails.
   --------------------------------------------------------------------- */

CREATE TABLE PREFERENCES (
  USERID    INTEGER       NOT NULL,
  KEYSTR    VARCHAR(128)  NOT NULL,
  VALUEINT  INTEGER,
  VALUESTR  VARCHAR(1024),
  VALUEBLOB BLOB SUB_TYPE 1 SEGMENT SIZE 4096,
  CONSTRAINT PK_PREFERENCES PRIMARY KEY (USERID, KEYSTR)
);


/* ---------------------------------------------------------------------
   The school, its classes and its pupils (written by the synchronisation,
   edited and read by the testing client).
   --------------------------------------------------------------------- */

CREATE TABLE SCHOOLDICT (
  CODE           INTEGER NOT NULL,
  SHORTNAME      VARCHAR(100),
  S_NAIMENOVANIE VARCHAR(100),
  S_NOMER        VARCHAR(50),
  S_VID          INTEGER,
  S_TIP          INTEGER,
  UPDATEDATE     DATE,
  CONSTRAINT PK_SCHOOLDICT PRIMARY KEY (CODE)
);

/* FORMNAME is the class name shown everywhere ("5А"); two classes of one
   name are refused, which the class editor reports as a duplicate. */
CREATE TABLE FORMDICT (
  FORMCODE INTEGER    NOT NULL,
  FORMNAME VARCHAR(6) NOT NULL,
  FORMNUM  INTEGER,
  FORMSTEP INTEGER,
  SCHOOL   INTEGER,
  CONSTRAINT PK_FORMDICT PRIMARY KEY (FORMCODE),
  CONSTRAINT UNQ_FORMDICT_NAME UNIQUE (FORMNAME)
);

/* FIRSTNAME is the surname, NAME the first name, LASTNAME the patronymic.
   UNAME, the name lists show and sort by, is kept by the database: surname
   and first name, at most 61 characters. A pupil who is no longer on the
   school's roll stays with ISOLDSCBOY = 1 (his results stay with him), so
   there is deliberately no unique key on the names: a pupil who comes back
   or whose data were corrected gets a second row. */
CREATE TABLE SCBOYDIC (
  SCBOYCODE     INTEGER NOT NULL,
  FORM          INTEGER NOT NULL,
  FIRSTNAME     VARCHAR(30),
  NAME          VARCHAR(30),
  LASTNAME      VARCHAR(30),
  UNAME         COMPUTED BY (TRIM(COALESCE(FIRSTNAME, '') || ' ' || COALESCE(NAME, ''))),
  UPASSWORD     VARCHAR(10),
  ULOCKED       VARCHAR(40),
  S_SEX         SMALLINT,
  S_BIRTHDAY    DATE,
  S_DATA_PRIEMA DATE,
  ISOLDSCBOY    SMALLINT DEFAULT 0 NOT NULL,
  SCHOOL        INTEGER,
  CONSTRAINT PK_SCBOYDIC PRIMARY KEY (SCBOYCODE),
  /* no action: a class with pupils is not deleted, and nor are they */
  CONSTRAINT FK_SCBOYDIC_FORM FOREIGN KEY (FORM) REFERENCES FORMDICT (FORMCODE)
);

/* Groups of classes and of pupils, picked in place of one class. */
CREATE TABLE FORMGROUPDICT (
  FGID   INTEGER     NOT NULL,
  FGNAME VARCHAR(30) NOT NULL,
  CONSTRAINT PK_FORMGROUPDICT PRIMARY KEY (FGID)
);

CREATE TABLE FORMGROUPS (
  FGID INTEGER NOT NULL,
  FID  INTEGER NOT NULL,
  CONSTRAINT PK_FORMGROUPS PRIMARY KEY (FGID, FID),
  CONSTRAINT FK_FORMGROUPS_GROUP FOREIGN KEY (FGID) REFERENCES FORMGROUPDICT (FGID) ON DELETE CASCADE,
  CONSTRAINT FK_FORMGROUPS_FORM FOREIGN KEY (FID) REFERENCES FORMDICT (FORMCODE) ON DELETE CASCADE
);

CREATE TABLE USERGROUPDICT (
  UGID   INTEGER     NOT NULL,
  UGNAME VARCHAR(30) NOT NULL,
  CONSTRAINT PK_USERGROUPDICT PRIMARY KEY (UGID)
);

CREATE TABLE USERGROUPS (
  UGID INTEGER NOT NULL,
  UID  INTEGER NOT NULL,
  CONSTRAINT PK_USERGROUPS PRIMARY KEY (UGID, UID),
  CONSTRAINT FK_USERGROUPS_GROUP FOREIGN KEY (UGID) REFERENCES USERGROUPDICT (UGID) ON DELETE CASCADE,
  CONSTRAINT FK_USERGROUPS_PUPIL FOREIGN KEY (UID) REFERENCES SCBOYDIC (SCBOYCODE) ON DELETE CASCADE
);

/* Lists of values kept in other tables: where a dictionary's codes and
   names are read from. */
CREATE TABLE DICTLIST (
  DICTID        INTEGER NOT NULL,
  FROMDB        VARCHAR(64),
  CODEFIELD     VARCHAR(31),
  NAMEFIELD     VARCHAR(31),
  DICTSHORTNAME VARCHAR(100),
  CONSTRAINT PK_DICTLIST PRIMARY KEY (DICTID)
);


/* ---------------------------------------------------------------------
   Learning material: courses, topics, learning units, the core testing
   tables (headers, questions, answers, tests, groups) and the mark scale.
   The import gives courses, topics, units, headers, questions, answers,
   tests and groups negative ids, so no key here is meant to be positive.
   --------------------------------------------------------------------- */

CREATE TABLE BASEDICT (
  BID   DINT NOT NULL,
  BNAME VARCHAR(100) NOT NULL,
  BCODE VARCHAR(20),
  CONSTRAINT PK_BASEDICT PRIMARY KEY (BID)
);

CREATE TABLE TOPICDICT (
  TID      DINT NOT NULL,
  TBASEID  DINT NOT NULL,
  TNAME    VARCHAR(100) NOT NULL,
  JX_ORDER DINT,
  CONSTRAINT PK_TOPICDICT PRIMARY KEY (TID),
  CONSTRAINT FK_TOPICDICT_BASE FOREIGN KEY (TBASEID) REFERENCES BASEDICT (BID) ON DELETE CASCADE
);

CREATE TABLE ZUNDICT (
  ZID      DINT NOT NULL,
  ZTOPICID DINT NOT NULL,
  ZNAME    VARCHAR(150) NOT NULL,
  ZORDER   DINT,
  JX_ORDER DINT,
  CONSTRAINT PK_ZUNDICT PRIMARY KEY (ZID),
  CONSTRAINT FK_ZUNDICT_TOPIC FOREIGN KEY (ZTOPICID) REFERENCES TOPICDICT (TID) ON DELETE CASCADE
);

/* Learning units as a tree of nodes, read by the older course browser. */
CREATE TABLE TREE (
  NODEID   DINT NOT NULL,
  PARENTID DINT,
  NODENAME VARCHAR(150),
  ZUNID    DINT,
  NODETYPE DSMALLINT,
  ORDERNO  DINT,
  CONSTRAINT PK_TREE PRIMARY KEY (NODEID)
);

/* Forms of a question (practice, theory); the update steps seed the rows. */
CREATE TABLE JX_QUESTIONFORM (
  QUESTIONFORMID   DINT NOT NULL,
  QUESTIONFORMNAME VARCHAR(50),
  CONSTRAINT PK_JX_QUESTIONFORM PRIMARY KEY (QUESTIONFORMID)
);

CREATE TABLE JX_HEADER (
  HEADERID   DINT NOT NULL,
  BASEID     DINT NOT NULL,
  HEADERNAME VARCHAR(50) NOT NULL,
  HEADER     BLOB SUB_TYPE 1 SEGMENT SIZE 4096,
  CONSTRAINT PK_JX_HEADER PRIMARY KEY (HEADERID),
  CONSTRAINT FK_JX_HEADER_BASE FOREIGN KEY (BASEID) REFERENCES BASEDICT (BID) ON DELETE CASCADE
);

/* ANSWER is widened to 250 by an update step. QTYPE is the kind letter:
   A, B, C, F, M or S. */
CREATE TABLE JX_QUESTION (
  QID           DINT NOT NULL,
  ZUNID         DINT NOT NULL,
  NAME          VARCHAR(250) NOT NULL,
  QTYPE         CHAR(1) NOT NULL,
  QFORMID       DINT DEFAULT 0 NOT NULL,
  QLEVEL        DSMALLINT,
  QYEAR         DSMALLINT,
  HEADERID      DINT,
  ANSWER        VARCHAR(100),
  ANSWERHINT    VARCHAR(250),
  CASESENSITIVE DSMALLINT DEFAULT 0 NOT NULL,
  IGNORESPACES  DSMALLINT DEFAULT 0 NOT NULL,
  QUESTION      BLOB SUB_TYPE 1 SEGMENT SIZE 4096,
  CONSTRAINT PK_JX_QUESTION PRIMARY KEY (QID),
  CONSTRAINT FK_JX_QUESTION_ZUN FOREIGN KEY (ZUNID) REFERENCES ZUNDICT (ZID) ON DELETE CASCADE,
  CONSTRAINT FK_JX_QUESTION_HEADER FOREIGN KEY (HEADERID) REFERENCES JX_HEADER (HEADERID) ON DELETE SET NULL
);

/* Answer variants of the kinds A, M and S, numbered by NUM. */
CREATE TABLE JX_ANSWER (
  ANSWERID   DINT NOT NULL,
  QUESTIONID DINT NOT NULL,
  NUM        DSMALLINT NOT NULL,
  ISCORRECT  DSMALLINT DEFAULT 0 NOT NULL,
  VARIANT    BLOB SUB_TYPE 1 SEGMENT SIZE 4096,
  CONSTRAINT PK_JX_ANSWER PRIMARY KEY (ANSWERID),
  CONSTRAINT FK_JX_ANSWER_QUESTION FOREIGN KEY (QUESTIONID) REFERENCES JX_QUESTION (QID) ON DELETE CASCADE
);

/* Tests. TTYPE 0: a fixed question list (JX_TESTQUESTION), otherwise
   questions drawn from groups (JX_GROUP). MAXTIME is the time limit as a
   time of day, TYEAR the class number the test is meant for. The first
   update step replaces UNQ_TARNEL by a key on name and course. */
CREATE TABLE TARNEL (
  TID      DINT NOT NULL,
  BASEID   DINT NOT NULL,
  TNAME    VARCHAR(100) NOT NULL,
  TTYPE    DSMALLINT DEFAULT 0 NOT NULL,
  TYEAR    DSMALLINT,
  MAXTIME  TIME,
  MAXCOUNT DINT,
  CONSTRAINT PK_TARNEL PRIMARY KEY (TID),
  CONSTRAINT UNQ_TARNEL UNIQUE (TNAME)
);

CREATE TABLE JX_TESTQUESTION (
  TQID       DINT NOT NULL,
  TESTID     DINT NOT NULL,
  QUESTIONID DINT NOT NULL,
  CONSTRAINT PK_JX_TESTQUESTION PRIMARY KEY (TQID),
  CONSTRAINT FK_JX_TESTQUESTION_TEST FOREIGN KEY (TESTID) REFERENCES TARNEL (TID) ON DELETE CASCADE,
  CONSTRAINT FK_JX_TESTQUESTION_QUESTION FOREIGN KEY (QUESTIONID) REFERENCES JX_QUESTION (QID) ON DELETE CASCADE
);

CREATE TABLE JX_GROUP (
  GID           DINT NOT NULL,
  TESTID        DINT NOT NULL,
  GROUPNAME     VARCHAR(100),
  QUESTIONCOUNT DINT DEFAULT 0 NOT NULL,
  CONSTRAINT PK_JX_GROUP PRIMARY KEY (GID),
  CONSTRAINT FK_JX_GROUP_TEST FOREIGN KEY (TESTID) REFERENCES TARNEL (TID) ON DELETE CASCADE
);

CREATE TABLE JX_GROUPQUESTION (
  GQID       DINT NOT NULL,
  GROUPID    DINT NOT NULL,
  QUESTIONID DINT NOT NULL,
  CONSTRAINT PK_JX_GROUPQUESTION PRIMARY KEY (GQID),
  CONSTRAINT FK_JX_GROUPQUESTION_GROUP FOREIGN KEY (GROUPID) REFERENCES JX_GROUP (GID) ON DELETE CASCADE,
  CONSTRAINT FK_JX_GROUPQUESTION_QUESTION FOREIGN KEY (QUESTIONID) REFERENCES JX_QUESTION (QID) ON DELETE CASCADE
);

/* Mark scale: the least percentage for each mark. Before the update steps
   bring named scales there is one scale, one row per mark; the steps drop
   MARKPERCENTS_IDX1 for a key on scale and mark. */
CREATE TABLE MARKPERCENTS (
  MARK    DSMALLINT NOT NULL,
  PERCENT DSMALLINT NOT NULL
);

CREATE UNIQUE INDEX MARKPERCENTS_IDX1 ON MARKPERCENTS (MARK);

/* Per-user settings of the testing module; the update steps activate its
   non-unique indices. */
CREATE TABLE JX_USERCONFIG (
  UCID     DINT NOT NULL,
  USERID   DINT NOT NULL,
  KEYSTR   VARCHAR(128) NOT NULL,
  VALUESTR VARCHAR(1024),
  CONSTRAINT PK_JX_USERCONFIG PRIMARY KEY (UCID)
);

CREATE INDEX JX_USERCONFIG_USER ON JX_USERCONFIG (USERID);

/* Files a user keeps with a course. */
CREATE TABLE USERFILES (
  RECID    DINT NOT NULL,
  USERID   DINT NOT NULL,
  BASEID   DINT,
  FILENAME VARCHAR(255),
  FCONT    BLOB SUB_TYPE 0 SEGMENT SIZE 4096,
  CONSTRAINT PK_USERFILES PRIMARY KEY (RECID)
);


/* ---------------------------------------------------------------------
   Results. TESTS names a test by name and course so that results survive
   a re-import of the course; TESTINFO is one pupil's attempt at it,
   TESTRESULT the attempt's percentage per learning unit, ZUNRESULT the
   pupil's running percentage per unit and JX_RESULT the attempt's answers.
   --------------------------------------------------------------------- */

CREATE TABLE TESTS (
  TID       DINT NOT NULL,
  TNAME     VARCHAR(100) NOT NULL,
  TFILENAME VARCHAR(12),
  TBASEID   DINT NOT NULL,
  CONSTRAINT PK_TESTS PRIMARY KEY (TID),
  CONSTRAINT UNQ_TESTS_NAME_BASE UNIQUE (TNAME, TBASEID)
);

CREATE TABLE TESTINFO (
  TIID       DINT NOT NULL,
  TIUSERID   DINT NOT NULL,
  TITESTID   DINT NOT NULL,
  TIDATE     DATE,
  TIEXECTIME TIME,
  TIQALL     DINT,
  TIQRIGHT   DINT,
  TIMARK     DINT,
  CONSTRAINT PK_TESTINFO PRIMARY KEY (TIID),
  CONSTRAINT UNQ_TESTINFO_TEST_USER UNIQUE (TITESTID, TIUSERID),
  CONSTRAINT FK_TESTINFO_TEST FOREIGN KEY (TITESTID) REFERENCES TESTS (TID) ON DELETE CASCADE,
  CONSTRAINT FK_TESTINFO_PUPIL FOREIGN KEY (TIUSERID) REFERENCES SCBOYDIC (SCBOYCODE) ON DELETE CASCADE
);

/* One attempt may hold several rows of one unit: no key. */
CREATE TABLE TESTRESULT (
  TRTESTINFOID DINT NOT NULL,
  TRZUNID      DINT NOT NULL,
  TRPERCENT    DINT,
  CONSTRAINT FK_TESTRESULT_TESTINFO FOREIGN KEY (TRTESTINFOID) REFERENCES TESTINFO (TIID) ON DELETE CASCADE,
  CONSTRAINT FK_TESTRESULT_ZUN FOREIGN KEY (TRZUNID) REFERENCES ZUNDICT (ZID) ON DELETE CASCADE
);

CREATE TABLE ZUNRESULT (
  ZRUSERID  DINT NOT NULL,
  ZRZUNID   DINT NOT NULL,
  ZRPERCENT DINT,
  ZRDATE    DATE,
  CONSTRAINT PK_ZUNRESULT PRIMARY KEY (ZRUSERID, ZRZUNID),
  CONSTRAINT FK_ZUNRESULT_PUPIL FOREIGN KEY (ZRUSERID) REFERENCES SCBOYDIC (SCBOYCODE) ON DELETE CASCADE,
  CONSTRAINT FK_ZUNRESULT_ZUN FOREIGN KEY (ZRZUNID) REFERENCES ZUNDICT (ZID) ON DELETE CASCADE
);

/* ANSWER holds the pupil's answer, at most 250 characters; SUCCESSPERCENT
   the points as a percentage of the question's level, two decimals. */
CREATE TABLE JX_RESULT (
  TESTINFOID     DINT NOT NULL,
  QUESTIONID     DINT NOT NULL,
  ANSWER         VARCHAR(250),
  SUCCESSPERCENT NUMERIC(9, 2),
  CONSTRAINT FK_JX_RESULT_TESTINFO FOREIGN KEY (TESTINFOID) REFERENCES TESTINFO (TIID) ON DELETE CASCADE
);

CREATE INDEX JX_RESULT_QUESTION ON JX_RESULT (QUESTIONID);


/* ---------------------------------------------------------------------
   Users and rights. A user's rights on a resource are the letters of
   ACCDICT.AACTION (V view, I insert, U update, D delete), or the
   resource's DEFACTION when the user has no row. Programs are resources
   through PROGRESID. Resource ids from 1000000 up stand for the system
   tables of SYSTABLES and their card fields.
   --------------------------------------------------------------------- */

/* USERPASS holds the enciphered password (header tag, start character and
   up to two characters per plain character). */
CREATE TABLE USERDICT (
  USERID      INTEGER     NOT NULL,
  USERNAME    VARCHAR(50) NOT NULL,
  USERPASS    VARCHAR(255),
  DESCRIPTION BLOB SUB_TYPE 1 SEGMENT SIZE 80,
  CONSTRAINT PK_USERDICT PRIMARY KEY (USERID)
);

CREATE TABLE RESDICT (
  RESID     INTEGER NOT NULL,
  RESUPID   INTEGER,
  RESNAME   VARCHAR(50),
  AACTION   VARCHAR(10),
  DEFACTION VARCHAR(10),
  EXIST     CHAR(1),
  RESICON   BLOB SUB_TYPE 0 SEGMENT SIZE 4096,
  CONSTRAINT PK_RESDICT PRIMARY KEY (RESID)
);

/* ADDINFO: for a system-table resource, three lines of field names. */
CREATE TABLE ACCDICT (
  USERID  INTEGER NOT NULL,
  RESID   INTEGER NOT NULL,
  AACTION VARCHAR(10),
  ADDINFO BLOB SUB_TYPE 1 SEGMENT SIZE 80,
  CONSTRAINT PK_ACCDICT PRIMARY KEY (USERID, RESID),
  CONSTRAINT FK_ACCDICT_USER FOREIGN KEY (USERID) REFERENCES USERDICT (USERID) ON DELETE CASCADE ON UPDATE CASCADE
);

CREATE TABLE PROGRESID (
  PROGID VARCHAR(50) NOT NULL,
  RESID  INTEGER     NOT NULL,
  CONSTRAINT PK_PROGRESID PRIMARY KEY (PROGID)
);

/* Marks a database as one of this system; the rights object keeps it open. */
CREATE TABLE EDITFLAG (
  FLAGID    INTEGER NOT NULL,
  FLAGVALUE INTEGER,
  CONSTRAINT PK_EDITFLAG PRIMARY KEY (FLAGID)
);

/* The school's system tables (pupils, staff, parents, subjects ...), numbered
   1 to 48, with the component stream of each one's additional card. */
CREATE TABLE SYSTABLES (
  SYSTABLEID   INTEGER NOT NULL,
  TABLENAME    VARCHAR(31),
  VIEW_NAME    VARCHAR(31),
  VIEW_INFO    BLOB SUB_TYPE 1 SEGMENT SIZE 80,
  NAME         VARCHAR(100),
  NAME3        VARCHAR(100),
  FIELDCODE    VARCHAR(31),
  FIELDNAME    VARCHAR(31),
  FIELDNAME2   VARCHAR(31),
  FIELDSORT    VARCHAR(100),
  INHERIT_FROM INTEGER,
  HASCARD      SMALLINT DEFAULT 0,
  NAMESEND     VARCHAR(50),
  ADDOBJECTS   BLOB SUB_TYPE 0 SEGMENT SIZE 4096,
  CONSTRAINT PK_SYSTABLES PRIMARY KEY (SYSTABLEID)
);

/* Stored captions of links between system tables: "caption|count caption". */
CREATE TABLE LINKNAME (
  SECTION VARCHAR(64)  NOT NULL,
  PARAM   VARCHAR(128) NOT NULL,
  "VALUE" VARCHAR(512),
  CONSTRAINT PK_LINKNAME PRIMARY KEY (SECTION, PARAM)
);

/* Timetable data of the administration programs. */
CREATE TABLE TTDICT (
  TTCODE INTEGER NOT NULL,
  TTDATA BLOB SUB_TYPE 0 SEGMENT SIZE 4096,
  CONSTRAINT PK_TTDICT PRIMARY KEY (TTCODE)
);


/* ---------------------------------------------------------------------
   Key triggers where rows arrive without a key: pupils from the
   synchronisation, question lists from the course import.
   --------------------------------------------------------------------- */

SET TERM ^ ;

CREATE TRIGGER SCBOYDIC_BI FOR SCBOYDIC
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.SCBOYCODE IS NULL) THEN
    NEW.SCBOYCODE = GEN_ID(DICT_GEN, 1);
END^

CREATE TRIGGER JX_TESTQUESTION_BI FOR JX_TESTQUESTION
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.TQID IS NULL) THEN
    NEW.TQID = GEN_ID(BASEGEN, 1);
END^

CREATE TRIGGER JX_GROUPQUESTION_BI FOR JX_GROUPQUESTION
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.GQID IS NULL) THEN
    NEW.GQID = GEN_ID(BASEGEN, 1);
END^

SET TERM ; ^


/* ---------------------------------------------------------------------
   The school's own row: the synchronisation writes its names into CODE 1
   and files new classes and pupils under it.
   --------------------------------------------------------------------- */

INSERT INTO SCHOOLDICT (CODE) VALUES (1);
