/* The search results and the data verifiers on the demo school.

   SEARCH_COLUMNS_LIST and SEARCH_APPLY evaluate the user's active search
   (IS_ACTIVE 1, for the start object's type and the level) over the live
   objects below the start object, as a school's database does; the
   fixture's canned evaluator stays in the tests. The chain's first type is
   found below the start object, each further type below the object found
   for the type before it (its nearest ancestor of that type, which then
   stands as its PARENT_ID), an object once per type. An object is found
   when it holds its type's conditions, joined by "and" or "or" (the
   filter's tests: "=", "<>", ">", "<", ">=", "<=", "пусто", "не пусто",
   "по маске" with "*" and "?" or "%" and "_"; an address "=" finds the text
   within it), and, with an owner type, when it stands below an object of
   that type. A type shown as a list gives its ticked fields as the columns
   of its band; an upper object without a found descendant drops out.
   "Количество записей" gives one column with the number found below each
   object of the type before (the start object for the first type), and
   "Объект не существует" keeps the objects of the type before below which
   nothing is found; types after either of them take no part. Rows come in
   the order of the captions down the chain.

   Two verifiers name demo objects: pupils without a document, one row about
   the school's own data (OBJECT_ID 0), and a class without a teacher. The
   seven verifier buttons go on the school's bar (made here when the school
   has none yet). */

/* The objects found for each type of the chain (LVL from 0), with the
   object found for the type before as PARENT_ID. */
CREATE GLOBAL TEMPORARY TABLE DEMO_FOUND (
  LVL       INTEGER NOT NULL,
  OBJ_ID    BIGINT NOT NULL,
  PARENT_ID BIGINT,
  LINK_ID   BIGINT,
  SORT_KEY  VARCHAR(4000)
) ON COMMIT DELETE ROWS;

SET TERM ^ ;

/* The chain of the search, up to and with the first type not shown as a
   list. */
CREATE PROCEDURE DEMO_SEARCH_CHAIN (A_SEARCH_ID BIGINT)
RETURNS (LVL INTEGER, TYPE_ID BIGINT, TERM VARCHAR(20), VIEW_KIND VARCHAR(20), OWNER_TYPE_ID BIGINT)
AS
BEGIN
  LVL = -1;
  FOR SELECT TYPE_ID, SEARCH_TERM, COALESCE(SEARCH_VIEW, 'list'), OWNER_TYPE_ID FROM FX_SEARCHTYPE
      WHERE SEARCH_ID = :A_SEARCH_ID ORDER BY SEARCH_ORDER, ID
      INTO :TYPE_ID, :TERM, :VIEW_KIND, :OWNER_TYPE_ID
  DO
  BEGIN
    LVL = LVL + 1;
    SUSPEND;
    IF (VIEW_KIND <> 'list') THEN
      EXIT;
  END
END^

/* Whether the object holds the search's conditions on its type. */
CREATE PROCEDURE DEMO_SEARCH_HOLDS (A_OBJ_ID BIGINT, A_SEARCH_ID BIGINT, A_TYPE_ID BIGINT, A_TERM VARCHAR(20))
RETURNS (OK SMALLINT)
AS
DECLARE P BIGINT;
DECLARE TERM VARCHAR(20);
DECLARE VS VARCHAR(4000);
DECLARE VI BIGINT;
DECLARE VF DOUBLE PRECISION;
DECLARE VD DATE;
DECLARE KIND INTEGER;
DECLARE OP VARCHAR(5);
DECLARE COND VARCHAR(4000);
DECLARE ONE SMALLINT;
BEGIN
  OK = NULL;
  FOR SELECT PARAM_ID, SEARCH_TERM, VAL_S, VAL_I, VAL_F, VAL_D FROM FX_SEARCHPARAM
      WHERE SEARCH_ID = :A_SEARCH_ID AND TYPE_ID = :A_TYPE_ID ORDER BY SORT_ORDER, ID
      INTO :P, :TERM, :VS, :VI, :VF, :VD
  DO
  BEGIN
    KIND = FX_KIND(A_OBJ_ID, P);
    OP = DECODE(TERM, '=', 'EQ', '<>', 'NE', '>', 'GT', '<', 'LT', '>=', 'GE', '<=', 'LE', 'empty', 'EMPTY',
                'not_empty', 'FULL', 'mask', 'MASK');
    COND = CASE WHEN KIND IN (3, 4) AND VD IS NOT NULL THEN CAST(VD AS VARCHAR(10))
                WHEN KIND = 2 AND VF IS NOT NULL THEN CAST(VF AS VARCHAR(40))
                WHEN KIND IN (1, 6, 13, 17, 19) AND VI IS NOT NULL THEN CAST(VI AS VARCHAR(30))
                ELSE VS END;
    IF (OP = 'MASK') THEN
      COND = REPLACE(REPLACE(COND, '*', '%'), '?', '_');
    ELSE IF (KIND = 18 AND OP = 'EQ') THEN
    BEGIN
      OP = 'MASK';
      COND = '%' || COND || '%';
    END
    SELECT OK FROM DEMO_HOLDS(:A_OBJ_ID, :P, :OP, :COND) INTO :ONE;
    OK = DEMO_JOINED(OK, ONE, IIF(A_TERM = 'or', 1, 0));
  END
  OK = COALESCE(OK, 1);
  SUSPEND;
END^

/* The objects below the object through live links, twelve levels deep at
   most, each with the link it was reached by. */
CREATE PROCEDURE DEMO_BELOW (A_OBJ_ID BIGINT)
RETURNS (OBJ_ID BIGINT, LINK_ID BIGINT, PARENT_ID BIGINT)
AS
BEGIN
  FOR WITH RECURSIVE TREE (OBJ_ID, LINK_ID, PARENT_ID, DEPTH) AS (
        SELECT L.OBJ_ID, L.LINK_ID, L.PARENT_ID, 1 FROM LINKS L
          WHERE L.PARENT_ID = :A_OBJ_ID AND L.DATE_DEL IS NULL
        UNION ALL
        SELECT L.OBJ_ID, L.LINK_ID, L.PARENT_ID, T.DEPTH + 1 FROM LINKS L JOIN TREE T ON L.PARENT_ID = T.OBJ_ID
          WHERE T.DEPTH < 12 AND L.DATE_DEL IS NULL)
      SELECT OBJ_ID, LINK_ID, PARENT_ID FROM TREE
      INTO :OBJ_ID, :LINK_ID, :PARENT_ID
  DO
    SUSPEND;
END^

/* The nearest ancestor of the object of that type, at most twelve steps up
   from the parent; Null when there is none. */
CREATE PROCEDURE DEMO_ANCESTOR (A_PARENT_ID BIGINT, A_TYPE_ID BIGINT)
RETURNS (OBJ_ID BIGINT)
AS
DECLARE STEPS INTEGER = 0;
DECLARE T BIGINT;
DECLARE UP BIGINT;
BEGIN
  OBJ_ID = A_PARENT_ID;
  WHILE (OBJ_ID IS NOT NULL AND STEPS < 12) DO
  BEGIN
    T = NULL;
    SELECT TYPE_ID FROM OBJECTS WHERE OBJ_ID = :OBJ_ID INTO :T;
    IF (T = A_TYPE_ID) THEN
    BEGIN
      SUSPEND;
      EXIT;
    END
    UP = NULL;
    SELECT FIRST 1 PARENT_ID FROM LINKS WHERE OBJ_ID = :OBJ_ID AND DATE_DEL IS NULL ORDER BY LINK_ID INTO :UP;
    OBJ_ID = UP;
    STEPS = STEPS + 1;
  END
  OBJ_ID = NULL;
  SUSPEND;
END^

/* Evaluates the user's active search below the object into DEMO_FOUND:
   DEEPEST is the last type shown as a list (-1: none), COUNTED the type
   shown as a count (Null: none), FOUND_ROWS the rows of the result. */
CREATE PROCEDURE DEMO_SEARCH_EVAL (A_USER_ID BIGINT, A_OBJ_ID BIGINT, A_LEVEL_ID INTEGER)
RETURNS (SEARCH_ID BIGINT, DEEPEST INTEGER, COUNTED INTEGER, FOUND_ROWS INTEGER)
AS
DECLARE LVL INTEGER;
DECLARE T BIGINT;
DECLARE PREV_TYPE BIGINT;
DECLARE TERM VARCHAR(20);
DECLARE VIEW_KIND VARCHAR(20);
DECLARE OWNER_TYPE BIGINT;
DECLARE X BIGINT;
DECLARE XL BIGINT;
DECLARE XP BIGINT;
DECLARE OWNER BIGINT;
DECLARE OWNER_KEY VARCHAR(4000);
DECLARE OK SMALLINT;
DECLARE J INTEGER;
BEGIN
  DELETE FROM DEMO_FOUND;
  DEEPEST = -1;
  COUNTED = NULL;
  FOUND_ROWS = 0;
  SEARCH_ID = NULL;
  SELECT FIRST 1 S.SEARCH_ID FROM FX_SEARCH S JOIN OBJECTS O ON O.OBJ_ID = :A_OBJ_ID AND O.TYPE_ID = S.TYPE_ID
    WHERE S.USER_ID IS NOT DISTINCT FROM :A_USER_ID AND S.LEVEL_ID IS NOT DISTINCT FROM :A_LEVEL_ID
      AND S.IS_ACTIVE = 1
    ORDER BY S.SEARCH_ID DESC INTO :SEARCH_ID;
  IF (SEARCH_ID IS NULL) THEN
    EXIT;

  FOR SELECT LVL, TYPE_ID, TERM, VIEW_KIND, OWNER_TYPE_ID FROM DEMO_SEARCH_CHAIN(:SEARCH_ID)
      INTO :LVL, :T, :TERM, :VIEW_KIND, :OWNER_TYPE
  DO
  BEGIN
    FOR SELECT B.OBJ_ID, B.LINK_ID, B.PARENT_ID FROM DEMO_BELOW(:A_OBJ_ID) B
        JOIN OBJECTS O ON O.OBJ_ID = B.OBJ_ID
        WHERE O.TYPE_ID = :T
        ORDER BY B.LINK_ID
        INTO :X, :XL, :XP
    DO
    BEGIN
      OWNER = A_OBJ_ID;
      OWNER_KEY = '';
      IF (LVL > 0) THEN
      BEGIN
        SELECT OBJ_ID FROM DEMO_ANCESTOR(:XP, :PREV_TYPE) INTO :OWNER;
        OWNER_KEY = NULL;
        SELECT SORT_KEY FROM DEMO_FOUND WHERE LVL = :LVL - 1 AND OBJ_ID = :OWNER INTO :OWNER_KEY;
      END
      IF (OWNER_KEY IS NOT NULL
          AND NOT EXISTS (SELECT 1 FROM DEMO_FOUND WHERE LVL = :LVL AND OBJ_ID = :X)
          AND (OWNER_TYPE IS NULL OR EXISTS (SELECT 1 FROM DEMO_ANCESTOR(:XP, :OWNER_TYPE) A
                                             WHERE A.OBJ_ID IS NOT NULL))) THEN
      BEGIN
        SELECT OK FROM DEMO_SEARCH_HOLDS(:X, :SEARCH_ID, :T, :TERM) INTO :OK;
        /* Only what the user may see (a class teacher: her class). */
        IF (OK = 1 AND FX_ACCOUNT_SEES(:A_USER_ID, :X) = 1) THEN
          INSERT INTO DEMO_FOUND (LVL, OBJ_ID, PARENT_ID, LINK_ID, SORT_KEY)
            VALUES (:LVL, :X, :OWNER, :XL, LEFT(:OWNER_KEY || UPPER(COALESCE(FX_CAPTION(:X, 0), '')) || '|', 4000));
      END
    END
    IF (VIEW_KIND = 'count') THEN
      COUNTED = LVL;
    ELSE IF (VIEW_KIND = 'not_exist') THEN
    BEGIN
      DELETE FROM DEMO_FOUND F WHERE F.LVL = :LVL - 1
        AND EXISTS (SELECT 1 FROM DEMO_FOUND C WHERE C.LVL = :LVL AND C.PARENT_ID = F.OBJ_ID);
      DELETE FROM DEMO_FOUND WHERE LVL = :LVL;
    END
    ELSE
      DEEPEST = LVL;
    PREV_TYPE = T;
  END

  /* An upper object stays only with a found descendant. */
  J = DEEPEST - 1;
  WHILE (J >= 0) DO
  BEGIN
    DELETE FROM DEMO_FOUND F WHERE F.LVL = :J
      AND NOT EXISTS (SELECT 1 FROM DEMO_FOUND C WHERE C.LVL = :J + 1 AND C.PARENT_ID = F.OBJ_ID);
    J = J - 1;
  END
  IF (DEEPEST >= 0) THEN
    SELECT COUNT(*) FROM DEMO_FOUND WHERE LVL = :DEEPEST INTO :FOUND_ROWS;
  ELSE IF (COUNTED = 0) THEN
    FOUND_ROWS = 1;
END^

/* The result's columns: the ticked fields of each type shown as a list, one
   band per type, and the count's column. */
ALTER PROCEDURE SEARCH_COLUMNS_LIST (A_USER_ID BIGINT, A_OBJ_ID BIGINT, A_LEVEL_ID INTEGER)
RETURNS (BAND_NUM INTEGER, TYPE_CAPTION VARCHAR(255), PARAM_CAPTION VARCHAR(255), PARAM_TYPE INTEGER,
         TAG VARCHAR(50), EDIT_TYPE INTEGER, SEARCH_ORDER INTEGER, SEARCH_VIEW VARCHAR(20), MAX_ROW_COUNT INTEGER,
         BKG_COLOR INTEGER, PARAM_ID BIGINT, LIST_ID INTEGER, LIST_EDIT_TYPE INTEGER)
AS
DECLARE SID BIGINT;
DECLARE DEEPEST INTEGER;
DECLARE COUNTED INTEGER;
DECLARE T BIGINT;
BEGIN
  IF (FX_ENTER('SEARCH_COLUMNS_LIST', FX_ARG('USER_ID', :A_USER_ID) || FX_ARG('OBJ_ID', :A_OBJ_ID)
      || FX_ARG('LEVEL_ID', :A_LEVEL_ID)) = 1) THEN EXIT;
  EXECUTE PROCEDURE DEMO_SEARCH_EVAL(:A_USER_ID, :A_OBJ_ID, :A_LEVEL_ID)
    RETURNING_VALUES :SID, :DEEPEST, :COUNTED, :MAX_ROW_COUNT;
  FOR SELECT C.LVL, C.TYPE_ID, C.VIEW_KIND, Y.TYPE_CAPTION FROM DEMO_SEARCH_CHAIN(:SID) C
      LEFT JOIN FX_TYPE Y ON Y.TYPE_ID = C.TYPE_ID
      WHERE C.LVL <= :DEEPEST OR C.LVL = :COUNTED
      ORDER BY C.LVL
      INTO :SEARCH_ORDER, :T, :SEARCH_VIEW, :TYPE_CAPTION
  DO
  BEGIN
    BAND_NUM = SEARCH_ORDER + 1;
    IF (SEARCH_VIEW = 'count') THEN
    BEGIN
      PARAM_CAPTION = 'Количество записей';
      PARAM_TYPE = 1;
      TAG = NULL;
      EDIT_TYPE = 0;
      BKG_COLOR = NULL;
      PARAM_ID = NULL;
      LIST_ID = NULL;
      LIST_EDIT_TYPE = NULL;
      SUSPEND;
    END
    ELSE
      FOR SELECT F.PARAM_ID, COALESCE(TP.PARAM_CAPTION, P.PARAM_CAPTION), COALESCE(TP.PARAM_TYPE, P.PARAM_TYPE),
                 P.TAG, COALESCE(TP.EDIT_TYPE, 0), P.BKG_COLOR, COALESCE(TP.LIST_ID, P.LIST_ID), P.LIST_EDIT_TYPE
          FROM FX_SEARCHFIELD F JOIN FX_PARAM P ON P.PARAM_ID = F.PARAM_ID
          LEFT JOIN FX_TYPE_PARAM TP ON TP.TYPE_ID = F.TYPE_ID AND TP.PARAM_ID = F.PARAM_ID
          WHERE F.SEARCH_ID = :SID AND F.TYPE_ID = :T
          ORDER BY F.GRID_ORDER, F.ID
          INTO :PARAM_ID, :PARAM_CAPTION, :PARAM_TYPE, :TAG, :EDIT_TYPE, :BKG_COLOR, :LIST_ID, :LIST_EDIT_TYPE
      DO
        SUSPEND;
  END
END^

/* The result's cells, column by column in the columns' order, each column
   in the order of the rows. */
ALTER PROCEDURE SEARCH_APPLY (A_USER_ID BIGINT, A_OBJ_ID BIGINT, A_LEVEL_ID INTEGER)
RETURNS (COL_NUM INTEGER, SEARCH_ORDER INTEGER, OBJ_ID BIGINT, PARENT_ID BIGINT, VAL VARCHAR(4000),
         LISTVAL_ID BIGINT, LINK_ID BIGINT)
AS
DECLARE SID BIGINT;
DECLARE DEEPEST INTEGER;
DECLARE COUNTED INTEGER;
DECLARE FOUND_ROWS INTEGER;
DECLARE T BIGINT;
DECLARE VIEW_KIND VARCHAR(20);
DECLARE P BIGINT;
BEGIN
  IF (FX_ENTER('SEARCH_APPLY', FX_ARG('USER_ID', :A_USER_ID) || FX_ARG('OBJ_ID', :A_OBJ_ID)
      || FX_ARG('LEVEL_ID', :A_LEVEL_ID)) = 1) THEN EXIT;
  EXECUTE PROCEDURE DEMO_SEARCH_EVAL(:A_USER_ID, :A_OBJ_ID, :A_LEVEL_ID)
    RETURNING_VALUES :SID, :DEEPEST, :COUNTED, :FOUND_ROWS;
  COL_NUM = 0;
  FOR SELECT LVL, TYPE_ID, VIEW_KIND FROM DEMO_SEARCH_CHAIN(:SID)
      WHERE LVL <= :DEEPEST OR LVL = :COUNTED
      ORDER BY LVL
      INTO :SEARCH_ORDER, :T, :VIEW_KIND
  DO
  BEGIN
    IF (VIEW_KIND = 'count') THEN
    BEGIN
      /* One cell per object of the type before (the start object for the
         first type), on that object's row. */
      LISTVAL_ID = NULL;
      LINK_ID = NULL;
      FOR SELECT O.OBJ_ID, (SELECT COUNT(*) FROM DEMO_FOUND C WHERE C.LVL = :SEARCH_ORDER AND C.PARENT_ID = O.OBJ_ID)
          FROM (SELECT OBJ_ID, SORT_KEY FROM DEMO_FOUND WHERE LVL = :SEARCH_ORDER - 1
                UNION ALL
                SELECT CAST(:A_OBJ_ID AS BIGINT), CAST('' AS VARCHAR(4000)) FROM RDB$DATABASE WHERE :SEARCH_ORDER = 0) O
          ORDER BY O.SORT_KEY, O.OBJ_ID
          INTO :OBJ_ID, :VAL
      DO
      BEGIN
        PARENT_ID = OBJ_ID;
        SUSPEND;
      END
      COL_NUM = COL_NUM + 1;
    END
    ELSE
      FOR SELECT PARAM_ID FROM FX_SEARCHFIELD WHERE SEARCH_ID = :SID AND TYPE_ID = :T ORDER BY GRID_ORDER, ID
          INTO :P
      DO
      BEGIN
        FOR SELECT F.OBJ_ID, F.PARENT_ID, F.LINK_ID, V.VAL, V.LISTVAL_ID FROM DEMO_FOUND F
            LEFT JOIN FX_VALUE(F.OBJ_ID, :P, 0, 0) V ON 1 = 1
            WHERE F.LVL = :SEARCH_ORDER
            ORDER BY F.SORT_KEY, F.OBJ_ID
            INTO :OBJ_ID, :PARENT_ID, :LINK_ID, :VAL, :LISTVAL_ID
        DO
          SUSPEND;
        COL_NUM = COL_NUM + 1;
      END
  END
END^

SET TERM ; ^
COMMIT;

SET TERM ^ ;

/* A verifier's row about a demo object named by a text parameter. */
CREATE PROCEDURE DEMO_VERIFY_ROW (A_PROC VARCHAR(63), A_TASK VARCHAR(255), A_PARAM VARCHAR(255),
                                  A_ERROR VARCHAR(1000), A_PARAM_ID BIGINT, A_NAME VARCHAR(255))
AS
DECLARE O BIGINT = 0;
DECLARE L BIGINT;
BEGIN
  IF (A_NAME IS NOT NULL) THEN
  BEGIN
    EXECUTE PROCEDURE DEMO_FIND(:A_PARAM_ID, :A_NAME) RETURNING_VALUES :O;
    SELECT FIRST 1 LINK_ID FROM LINKS WHERE OBJ_ID = :O AND DATE_DEL IS NULL INTO :L;
  END
  INSERT INTO FX_VERIFY (PROC, KEY_OBJ_ID, NAME_TASK, PARAMS_NAME, ERROR, OBJECT_ID, LINK_ID)
    VALUES (:A_PROC, 4294967301, :A_TASK, :A_PARAM, :A_ERROR, :O, :L);
END^

SET TERM ; ^

EXECUTE PROCEDURE DEMO_VERIFY_ROW('VERIFY_PUPIL', 'Личные дела обучающихся', 'Документ, удостоверяющий личность',
  'Не указан документ, удостоверяющий личность', 55, 'Морозов');
EXECUTE PROCEDURE DEMO_VERIFY_ROW('VERIFY_PUPIL', 'Личные дела обучающихся', 'Отчество',
  'Не указано отчество', 55, 'Лебедева');
EXECUTE PROCEDURE DEMO_VERIFY_ROW('VERIFY_PUPIL', 'Образовательное учреждение', 'Количество обучающихся',
  'Не совпадает с числом личных дел', 55, NULL);
EXECUTE PROCEDURE DEMO_VERIFY_ROW('VERIFY_CLASS', 'Учебные коллективы', 'Классный руководитель',
  'Не назначен классный руководитель', 48, '9В');
COMMIT;

/* The verifier buttons on the school's bar. */
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор предметов', 1, NULL, 'VERIFY_SUBJECT');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор зданий', 1, NULL, 'VERIFY_BUILDING');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор должностей', 1, NULL, 'VERIFY_POST');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор документов', 1, NULL, 'VERIFY_DOCS');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор классов', 1, NULL, 'VERIFY_CLASS');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор обучающихся', 1, NULL, 'VERIFY_PUPIL');
EXECUTE PROCEDURE DEMO_BUTTON(2, 3720, 'Верификатор сотрудников', 1, NULL, 'VERIFY_WORKERS');
COMMIT;
